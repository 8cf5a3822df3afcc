/* Closes the X11 window with the given title as a user would: WM_DELETE_WINDOW, as a window
   manager's close button sends it, and a click on the close button of a title bar the toolkit
   draws itself (26 pixels high, close button at the right). With --exists it only looks; with
   --geometry it prints the window's WIDTHxHEIGHT+X+Y; with --grab it writes what the screen shows
   inside the window as a binary PPM picture; with --focus it gives the window the keyboard focus,
   as a window manager does for the window a user clicks (a bare X server has none, and a toolkit's
   own request for the focus can be refused there). Exits 0 when the window was found, 2 if not. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

static Window findByName (Display* display, Window window, const char* title)
{
    /* The raw WM_NAME bytes: toolkits may store it as UTF8_STRING, which XFetchName refuses. */
    XTextProperty name;
    if (XGetWMName (display, window, &name) && name.value != NULL)
    {
        const int match = name.nitems == strlen (title) && memcmp (name.value, title, name.nitems) == 0;
        XFree (name.value);
        if (match)
            return window;
    }

    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findByName (display, children[i], title);
        if (children != NULL)
            XFree (children);
    }
    return found;
}

/* The 8-bit value of one colour channel of a TrueColor pixel. */
static unsigned char channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    return (unsigned char) (((pixel & mask) >> shift) * 255 / (mask >> shift));
}

static int grab (Display* display, Window window, const char* path)
{
    XWindowAttributes a;
    Window child;
    int x = 0, y = 0;
    XGetWindowAttributes (display, window, &a);
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);

    /* Only the part on the screen can be read. */
    XWindowAttributes screen;
    XGetWindowAttributes (display, DefaultRootWindow (display), &screen);
    if (x < 0)
        a.width += x, x = 0;
    if (y < 0)
        a.height += y, y = 0;
    if (x + a.width > screen.width)
        a.width = screen.width - x;
    if (y + a.height > screen.height)
        a.height = screen.height - y;
    if (a.width <= 0 || a.height <= 0)
    {
        fprintf (stderr, "close-window: the window is off the screen\n");
        return 1;
    }

    XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) a.width, (unsigned) a.height, AllPlanes, ZPixmap);
    FILE* out = image != NULL ? fopen (path, "wb") : NULL;
    if (out == NULL)
    {
        fprintf (stderr, "close-window: cannot grab the window into %s\n", path);
        if (image != NULL)
            XDestroyImage (image);
        return 1;
    }

    fprintf (out, "P6\n%d %d\n255\n", a.width, a.height);
    for (int row = 0; row < a.height; ++row)
        for (int column = 0; column < a.width; ++column)
        {
            const unsigned long pixel = XGetPixel (image, column, row);
            const unsigned char rgb[3] = { channel (pixel, image->red_mask), channel (pixel, image->green_mask),
                                           channel (pixel, image->blue_mask) };
            fwrite (rgb, 1, 3, out);
        }
    fclose (out);
    XDestroyImage (image);
    return 0;
}

int main (int argc, char** argv)
{
    const int onlyLook = argc == 3 && strcmp (argv[1], "--exists") == 0;
    const int printGeometry = argc == 3 && strcmp (argv[1], "--geometry") == 0;
    const int grabInto = argc == 4 && strcmp (argv[1], "--grab") == 0;
    const int giveFocus = argc == 3 && strcmp (argv[1], "--focus") == 0;
    if (argc != 2 && ! onlyLook && ! printGeometry && ! grabInto && ! giveFocus)
    {
        fprintf (stderr, "usage: close-window [--exists | --geometry | --grab FILE.ppm | --focus] TITLE\n");
        return 2;
    }
    const char* title = argv[argc - 1];

    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "close-window: no X display\n");
        return 2;
    }

    const Window window = findByName (display, DefaultRootWindow (display), title);
    if (window != 0 && printGeometry)
    {
        XWindowAttributes a;
        Window child;
        int x = 0, y = 0;
        XGetWindowAttributes (display, window, &a);
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        printf ("%dx%d+%d+%d\n", a.width, a.height, x, y);
    }
    if (window != 0 && grabInto)
    {
        const int result = grab (display, window, argv[2]);
        XCloseDisplay (display);
        return result;
    }
    if (window != 0 && giveFocus)
    {
        /* When the window goes (a menu closing), the focus follows the pointer again. */
        XSetInputFocus (display, window, RevertToPointerRoot, CurrentTime);
        XSync (display, False);
    }
    if (window == 0 || onlyLook || printGeometry || grabInto || giveFocus)
    {
        XCloseDisplay (display);
        return window == 0 ? 2 : 0;
    }

    XWindowAttributes attributes;
    XGetWindowAttributes (display, window, &attributes);
    const int clickX = attributes.width - 18, clickY = 14;

    XEvent click;
    memset (&click, 0, sizeof (click));
    click.xbutton.window = window;
    click.xbutton.root = DefaultRootWindow (display);
    click.xbutton.x = clickX;
    click.xbutton.y = clickY;
    click.xbutton.x_root = attributes.x + clickX;
    click.xbutton.y_root = attributes.y + clickY;
    click.xbutton.button = Button1;
    click.xbutton.same_screen = True;

    click.type = MotionNotify;
    XSendEvent (display, window, True, PointerMotionMask, &click);
    click.type = ButtonPress;
    XSendEvent (display, window, True, ButtonPressMask, &click);
    click.type = ButtonRelease;
    click.xbutton.state = Button1Mask;
    XSendEvent (display, window, True, ButtonReleaseMask, &click);

    XEvent event;
    memset (&event, 0, sizeof (event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
