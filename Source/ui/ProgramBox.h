#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vlui
{

// The program menu. Its owner brings the list up to date (the user's presets may have changed on
// disk) just before it opens, and hears the chosen entry at once, from the menu itself: the box's
// own change message comes later, after the editor's tick may already have put the box back on
// the program that plays, which would lose the choice.
class ProgramBox : public juce::ComboBox
{
public:
    std::function<void()> beforePopup;
    std::function<void (int itemId)> onChoose;

    void showPopup() override
    {
        if (beforePopup != nullptr)
            beforePopup();

        auto menu = *getRootMenu();
        const int selected = getSelectedId();
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (auto& item = it.getItem(); item.itemID != 0)
                item.isTicked = item.itemID == selected;

        menu.setLookAndFeel (&getLookAndFeel());
        juce::Component::SafePointer<ProgramBox> box (this);
        menu.showMenuAsync (juce::PopupMenu::Options()
                                .withTargetComponent (this)
                                .withItemThatMustBeVisible (selected)
                                .withInitiallySelectedItem (selected)
                                .withMinimumWidth (getWidth())
                                .withMaximumNumColumns (1)
                                .withStandardItemHeight (getHeight()),
                            [box] (int itemId) {
                                if (box == nullptr)
                                    return;
                                box->hidePopup(); // lets the next click open the menu again
                                if (itemId != 0 && box->onChoose != nullptr)
                                    box->onChoose (itemId);
                            });
    }
};

} // namespace vlui
