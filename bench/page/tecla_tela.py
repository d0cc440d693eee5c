#!/usr/bin/env python3
"""Time from a key press to its effect on screen, in the X display of $DISPLAY.

    tecla_tela.py X Y W H KEY [KEY...]

Presses each KEY in turn (an X keysym name, "ctrl+Tab" for a chord) through the XTEST
extension into the window that has the focus, and reads the screen rectangle W x H at X, Y
(root coordinates) without pause until it differs from what it showed before the press.
Before each press the rectangle must have stayed the same for 0.2 s, so that the change
seen is the key's and not the end of the last one's drawing. Prints one line per key,
"KEY MS" (the milliseconds from the press to the first changed picture, or "KEY -" when
nothing changed within 3 s). Talks to Xlib directly: a picture of a window part takes a
fraction of a millisecond, where a program started per picture would take tens.
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ZPIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int)]


def main():
    x, y, w, h = (int(a) for a in sys.argv[1:5])
    keys = sys.argv[5:]
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("sem display")
    root = x11.XDefaultRootWindow(dpy)

    def picture():
        img = x11.XGetImage(dpy, root, x, y, w, h, ALL_PLANES, ZPIXMAP)
        if not img:
            sys.exit("XGetImage falhou")
        i = XImage.from_address(img)
        data = ctypes.string_at(i.data, i.bytes_per_line * i.height)
        x11.XDestroyImage(img)
        return data

    def still(limit=10.0):
        """The picture once it has not changed for 0.2 s (the last one after `limit`)."""
        end = time.monotonic() + limit
        last, since = picture(), time.monotonic()
        while time.monotonic() < end:
            now = picture()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= 0.2:
                break
            time.sleep(0.01)
        return last

    def codes(chord):
        out = []
        for name in chord.split("+"):
            name = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}.get(name, name)
            sym = x11.XStringToKeysym(name.encode())
            code = x11.XKeysymToKeycode(dpy, sym)
            if not sym or not code:
                sys.exit(f"tecla desconhecida: {name}")
            out.append(code)
        return out

    for chord in keys:
        cs = codes(chord)
        before = still()
        for c in cs:
            xtst.XTestFakeKeyEvent(dpy, c, 1, 0)
        for c in reversed(cs):
            xtst.XTestFakeKeyEvent(dpy, c, 0, 0)
        x11.XSync(dpy, 0)
        start = time.monotonic()
        end = start + 3.0
        ms = None
        while time.monotonic() < end:
            if picture() != before:
                ms = (time.monotonic() - start) * 1000
                break
        print(f"{chord} {'-' if ms is None else f'{ms:.1f}'}", flush=True)


if __name__ == "__main__":
    main()
