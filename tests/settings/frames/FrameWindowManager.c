/* A minimal reparenting window manager for the settings tests: every window it manages
 * gets a frame of 5 pixels left, right and below and a 25-pixel caption above, like a
 * desktop window manager, and the frame's extents are published in _NET_FRAME_EXTENTS.
 * The frame is uneven on purpose, so that left/right or top/bottom mix-ups show.
 *
 * Positions in configure requests are taken as ICCCM says: with north-west gravity the
 * position is the frame's top-left corner, with static gravity the client's own. A
 * window that is withdrawn (unmapped) leaves its frame and goes back to the root.
 *
 * Prints "ready" once it manages the screen; ends when the display goes away. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

enum { L = 5, R = 5, T = 25, B = 5, MAX_CLIENTS = 64 };

typedef struct {
    Window client, frame;
    int fx, fy;        /* frame position on the root */
    int width, height; /* client size */
} Client;

static Display *dpy;
static Window root;
static Client clients[MAX_CLIENTS];
static Atom netFrameExtents, netRequestFrameExtents;

static int ignoreErrors(Display *d, XErrorEvent *e)
{
    (void)d;
    (void)e;
    return 0; /* windows may vanish at any time */
}

/* The client record of a window; find(0) gives a free record. */
static Client *find(Window w)
{
    for (int i = 0; i < MAX_CLIENTS; ++i)
        if (clients[i].client == w)
            return &clients[i];
    return NULL;
}

static int gravityOf(Window w)
{
    XSizeHints hints;
    long supplied = 0;
    if (XGetWMNormalHints(dpy, w, &hints, &supplied) && (hints.flags & PWinGravity))
        return hints.win_gravity;
    return NorthWestGravity;
}

static void framePosition(Window w, int x, int y, int *fx, int *fy)
{
    if (gravityOf(w) == StaticGravity) {
        *fx = x - L;
        *fy = y - T;
    } else {
        *fx = x;
        *fy = y;
    }
}

static void setExtents(Window w)
{
    long extents[4] = {L, R, T, B};
    XChangeProperty(dpy, w, netFrameExtents, XA_CARDINAL, 32, PropModeReplace, (unsigned char *)extents, 4);
}

/* Tells the client where it is on the root, as ICCCM asks after moving a framed window. */
static void sendConfigure(const Client *c)
{
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xconfigure.type = ConfigureNotify;
    ev.xconfigure.event = c->client;
    ev.xconfigure.window = c->client;
    ev.xconfigure.x = c->fx + L;
    ev.xconfigure.y = c->fy + T;
    ev.xconfigure.width = c->width;
    ev.xconfigure.height = c->height;
    ev.xconfigure.above = None;
    XSendEvent(dpy, c->client, False, StructureNotifyMask, &ev);
}

static void place(const Client *c)
{
    XMoveResizeWindow(dpy, c->frame, c->fx, c->fy, c->width + L + R, c->height + T + B);
    XResizeWindow(dpy, c->client, c->width, c->height);
    sendConfigure(c);
}

static void manage(Window w)
{
    Client *c = w ? find(w) : NULL;
    if (c) {
        XMapWindow(dpy, w);
        XMapWindow(dpy, c->frame);
        return;
    }
    XWindowAttributes wa;
    if (!XGetWindowAttributes(dpy, w, &wa) || wa.override_redirect)
        return;
    c = find(0);
    if (!c) {
        XMapWindow(dpy, w);
        return;
    }
    c->client = w;
    c->width = wa.width;
    c->height = wa.height;
    framePosition(w, wa.x, wa.y, &c->fx, &c->fy);
    c->frame = XCreateSimpleWindow(dpy, root, c->fx, c->fy, c->width + L + R, c->height + T + B, 0,
                                   BlackPixel(dpy, DefaultScreen(dpy)), 0x4060a0);
    XSelectInput(dpy, c->frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XAddToSaveSet(dpy, w);
    XSetWindowBorderWidth(dpy, w, 0);
    XReparentWindow(dpy, w, c->frame, L, T);
    setExtents(w);
    XMapWindow(dpy, w);
    XMapWindow(dpy, c->frame);
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    sendConfigure(c);
}

/* A withdrawn or destroyed window leaves its frame. */
static void release(Client *c, int destroyed)
{
    if (!destroyed) {
        XReparentWindow(dpy, c->client, root, c->fx + L, c->fy + T);
        XRemoveFromSaveSet(dpy, c->client);
    }
    XDestroyWindow(dpy, c->frame);
    memset(c, 0, sizeof *c);
}

static void configure(const XConfigureRequestEvent *e)
{
    Client *c = find(e->window);
    if (!c) {
        XWindowChanges changes = {e->x, e->y, e->width, e->height, e->border_width, e->above, e->detail};
        XConfigureWindow(dpy, e->window, (unsigned)e->value_mask, &changes);
        return;
    }
    int x = c->fx + L, y = c->fy + T;
    if (e->value_mask & CWX)
        x = e->x;
    if (e->value_mask & CWY)
        y = e->y;
    if (e->value_mask & (CWX | CWY)) {
        int fx, fy;
        framePosition(c->client, x, y, &fx, &fy);
        if (e->value_mask & CWX)
            c->fx = fx;
        if (e->value_mask & CWY)
            c->fy = fy;
    }
    if (e->value_mask & CWWidth)
        c->width = e->width;
    if (e->value_mask & CWHeight)
        c->height = e->height;
    place(c);
}

static void announce(void)
{
    Atom netSupported = XInternAtom(dpy, "_NET_SUPPORTED", False);
    Atom netCheck = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom supported[] = {netSupported, netCheck, netFrameExtents, netRequestFrameExtents};
    XChangeProperty(dpy, root, netSupported, XA_ATOM, 32, PropModeReplace, (unsigned char *)supported, 4);
    Window check = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(dpy, root, netCheck, XA_WINDOW, 32, PropModeReplace, (unsigned char *)&check, 1);
    XChangeProperty(dpy, check, netCheck, XA_WINDOW, 32, PropModeReplace, (unsigned char *)&check, 1);
    XChangeProperty(dpy, check, netName, utf8, 8, PropModeReplace, (unsigned char *)"frame-wm", 8);
}

int main(void)
{
    dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "frame_wm: no display\n");
        return 1;
    }
    root = DefaultRootWindow(dpy);
    netFrameExtents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    netRequestFrameExtents = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    XSetErrorHandler(ignoreErrors);
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);
    announce();
    XSync(dpy, False);
    printf("ready\n");
    fflush(stdout);

    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        switch (ev.type) {
        case MapRequest: manage(ev.xmaprequest.window); break;
        case ConfigureRequest: configure(&ev.xconfigurerequest); break;
        case UnmapNotify: {
            Client *c = find(ev.xunmap.window);
            if (c && ev.xunmap.event == c->frame)
                release(c, 0);
            break;
        }
        case DestroyNotify: {
            Client *c = find(ev.xdestroywindow.window);
            if (c)
                release(c, 1);
            break;
        }
        case ClientMessage:
            if (ev.xclient.message_type == netRequestFrameExtents)
                setExtents(ev.xclient.window);
            break;
        default: break;
        }
    }
}
