#!/usr/bin/env python3
"""Prints the text the clipboard holds (CLIPBOARD as UTF8_STRING), asked of its owner
as any X program pastes it: a window of its own asks for the selection and reads the
property the owner answers into. Usage: clipboard_text.py (on $DISPLAY); nothing
printed, status 1, when no one holds it or no answer comes within a few seconds."""
import ctypes
import select
import sys

SELECTION_NOTIFY = 31
CURRENT_TIME = 0
ANY_PROPERTY_TYPE = 0


class SelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselection", SelectionEvent), ("pad", ctypes.c_long * 24)]


def main():
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + \
        [ctypes.c_ulong] * 2
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    clipboard = x.XInternAtom(display, b"CLIPBOARD", 0)
    if not x.XGetSelectionOwner(display, clipboard):
        sys.exit(1)
    window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    target = x.XInternAtom(display, b"UTF8_STRING", 0)
    into = x.XInternAtom(display, b"ZELTO_E2E_PASTE", 0)
    x.XConvertSelection(display, clipboard, target, into, window, CURRENT_TIME)
    x.XFlush(display)
    event = Event()
    while True:
        if not x.XPending(display) and not select.select([x.XConnectionNumber(display)], [], [], 5)[0]:
            sys.exit(1)
        x.XNextEvent(display, ctypes.byref(event))
        if event.type == SELECTION_NOTIFY:
            break
    if not event.xselection.property:
        sys.exit(1)
    kind, size, items, left, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), \
        ctypes.c_void_p()
    x.XGetWindowProperty(display, window, into, 0, 1 << 20, 1, ANY_PROPERTY_TYPE, ctypes.byref(kind),
                         ctypes.byref(size), ctypes.byref(items), ctypes.byref(left), ctypes.byref(data))
    text = ctypes.string_at(data, items.value) if data.value else b""
    if data.value:
        x.XFree(data)
    x.XCloseDisplay(display)
    sys.stdout.write(text.decode("utf-8", "replace"))


if __name__ == "__main__":
    main()
