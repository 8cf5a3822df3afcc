#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vlui
{

// The program menu: a combo box that lets its owner bring the list up to date (the user's presets
// may have changed on disk) just before it opens.
class ProgramBox : public juce::ComboBox
{
public:
    std::function<void()> beforePopup;

    void showPopup() override
    {
        if (beforePopup != nullptr)
            beforePopup();
        ComboBox::showPopup();
    }
};

} // namespace vlui
