#!/usr/bin/env python3
"""Drops data on a window as a file manager does, by the XDND protocol (version 5): a source window
of our own owns XdndSelection, sends XdndEnter, XdndPosition and, once the target accepts, XdndDrop,
and hands the data over when the target converts the selection. xdotool cannot drag between
clients, so the tests drop with this.

Usage: xdnd_drop.py WINDOW-ID ROOT-X ROOT-Y TYPE DATA-LINE...
The lines are joined with CRLF, as text/uri-list wants. Prints "refused" when the target does not
accept the drop (XdndLeave is sent then), else "finished N" with the success bit of XdndFinished.
Exits 1 when the target does not answer within 10 s. DISPLAY names the display."""
import ctypes
import ctypes.util
import sys
import time

ClientMessage = 33
SelectionRequest = 30
SelectionNotify = 31
PropModeReplace = 0
NoEventMask = 0
CurrentTime = 0
XDND_VERSION = 5


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XSelectionRequestEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("owner", ctypes.c_ulong),
        ("requestor", ctypes.c_ulong),
        ("selection", ctypes.c_ulong),
        ("target", ctypes.c_ulong),
        ("property", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
    ]


class XSelectionEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("requestor", ctypes.c_ulong),
        ("selection", ctypes.c_ulong),
        ("target", ctypes.c_ulong),
        ("property", ctypes.c_ulong),
        ("time", ctypes.c_ulong),
    ]


class XEvent(ctypes.Union):
    _fields_ = [
        ("type", ctypes.c_int),
        ("xclient", XClientMessageEvent),
        ("xselectionrequest", XSelectionRequestEvent),
        ("xselection", XSelectionEvent),
        ("pad", ctypes.c_long * 24),
    ]


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    target = int(sys.argv[1], 0)
    root_x, root_y = int(sys.argv[2]), int(sys.argv[3])
    data_type = sys.argv[4].encode()
    payload = "".join(line + "\r\n" for line in sys.argv[5:]).encode()

    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")

    def atom(name):
        return x11.XInternAtom(display, name.encode(), 0)

    source = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    selection = atom("XdndSelection")
    x11.XSetSelectionOwner(display, selection, source, CurrentTime)

    def send(message, *values):
        event = XEvent()
        event.xclient.type = ClientMessage
        event.xclient.window = target
        event.xclient.message_type = atom(message)
        event.xclient.format = 32
        for i, value in enumerate(values):
            event.xclient.data[i] = value
        x11.XSendEvent(display, target, 0, NoEventMask, ctypes.byref(event))
        x11.XFlush(display)

    def serve(event):
        """Answers a conversion of the selection with the payload."""
        request = event.xselectionrequest
        reply = XEvent()
        reply.xselection.type = SelectionNotify
        reply.xselection.requestor = request.requestor
        reply.xselection.selection = request.selection
        reply.xselection.target = request.target
        reply.xselection.time = request.time
        reply.xselection.property = 0
        if request.target == atom(data_type.decode()) and request.property:
            x11.XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                payload, len(payload))
            reply.xselection.property = request.property
        x11.XSendEvent(display, request.requestor, 0, NoEventMask, ctypes.byref(reply))
        x11.XFlush(display)

    def wait_for(message):
        """The data of the first client message of that type to our window; serves conversions meanwhile."""
        wanted = atom(message)
        deadline = time.monotonic() + 10
        event = XEvent()
        while time.monotonic() < deadline:
            while x11.XPending(display):
                x11.XNextEvent(display, ctypes.byref(event))
                if event.type == SelectionRequest:
                    serve(event)
                elif event.type == ClientMessage and event.xclient.message_type == wanted:
                    return list(event.xclient.data)
            time.sleep(0.01)
        print("no " + message + " from the target", file=sys.stderr)
        sys.exit(1)

    send("XdndEnter", source, XDND_VERSION << 24, atom(data_type.decode()), 0, 0)
    send("XdndPosition", source, 0, (root_x << 16) | root_y, CurrentTime, atom("XdndActionCopy"))
    status = wait_for("XdndStatus")
    if not status[1] & 1:
        send("XdndLeave", source, 0, 0, 0, 0)
        print("refused")
    else:
        send("XdndDrop", source, 0, CurrentTime, 0, 0)
        finished = wait_for("XdndFinished")
        print("finished %d" % (finished[1] & 1))
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
