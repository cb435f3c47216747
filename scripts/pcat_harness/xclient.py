"""The harness's one X client, through Debian's python3-xlib. It runs as a
program of its own under Debian's interpreter, which that package is
installed for, whatever interpreter runs the harness (display.py starts it,
from scripts/):

  python3 -m pcat_harness.xclient park DISPLAY
      moves the pointer to the screen's top-left corner; prints "moved" or "stayed"
  python3 -m pcat_harness.xclient maps DISPLAY
      prints "ready", then "<monotonic ms> <window name>" each time a top-level
      window is mapped, until ended
  python3 -m pcat_harness.xclient pointer DISPLAY PATH
      writes the pointer's image as the X server shows it now to PATH (a PAM
      file with alpha) and prints "<left> <top>", where the image stands on
      the screen; a screenshot of the screen leaves the pointer out
  python3 -m pcat_harness.xclient cover DISPLAY X Y WIDTH HEIGHT MS
      covers that part of the screen with a white window of its own for MS,
      uncovers it, lets its owner have half a second to draw it again, and
      prints "same" when it then shows the pixels it showed before, or
      "differs <count of pixels that changed>"
"""

import select
import sys
import time

from Xlib import X
from Xlib import display as xlib_display
from Xlib.error import XError

from .checks import TimedOut, wait_until

PARK_S = 2


def park(connection):
    root = connection.screen().root

    def at_corner():
        pointer = root.query_pointer()
        return (pointer.root_x, pointer.root_y) == (0, 0)

    def warped():
        root.warp_pointer(0, 0)
        connection.sync()
        return at_corner()

    if at_corner():
        return "stayed"
    try:
        wait_until(warped, "the pointer in the corner", PARK_S)
    except TimedOut as failure:
        pointer = root.query_pointer()
        raise SystemExit(f"{failure}: it stays at {pointer.root_x}, {pointer.root_y}")
    return "moved"


def name_of(window):
    try:
        name = window.get_wm_name()
    except XError:  # gone again already
        return ""
    return name.decode("utf-8", "replace") if isinstance(name, bytes) else name or ""


def report_maps(connection):
    connection.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    connection.sync()
    print("ready", flush=True)
    while True:
        while connection.pending_events():
            event = connection.next_event()
            at = time.monotonic() * 1000
            if event.type == X.MapNotify:
                print(f"{at:.3f} {name_of(event.window)}", flush=True)
        select.select([connection], [], [])


def pointer_image(connection, path):
    """The pointer's image in a PAM file; (left, top) of it on the screen."""
    connection.xfixes_query_version()
    cursor = connection.xfixes_get_cursor_image(connection.screen().root)
    pixels = bytearray()
    for argb in cursor.cursor_image:
        # Premultiplied ARGB, as the X server keeps cursors.
        alpha = argb >> 24 & 0xFF
        for shift in (16, 8, 0):
            channel = argb >> shift & 0xFF
            pixels.append(min(255, channel * 255 // alpha) if alpha else 0)
        pixels.append(alpha)
    header = f"P7\nWIDTH {cursor.width}\nHEIGHT {cursor.height}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
    with open(path, "wb") as image:
        image.write(header.encode("ascii") + bytes(pixels))
    return cursor.x - cursor.xhot, cursor.y - cursor.yhot


REDRAW_S = 0.5


def cover(connection, x, y, width, height, ms):
    screen = connection.screen()
    root = screen.root

    def pixels():
        return root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data

    before = pixels()
    # Override-redirect: placed exactly there, and no window manager's frame or focus.
    cover_window = root.create_window(
        x, y, width, height, 0, screen.root_depth, background_pixel=screen.white_pixel, override_redirect=True
    )
    cover_window.map()
    connection.sync()
    time.sleep(ms / 1000)
    cover_window.destroy()
    connection.sync()
    time.sleep(REDRAW_S)
    after = pixels()
    changed = sum(1 for i in range(0, len(before), 4) if before[i : i + 4] != after[i : i + 4])
    return "same" if changed == 0 else f"differs {changed}"


def main():
    command, display = sys.argv[1:3]
    connection = xlib_display.Display(display)
    try:
        if command == "park":
            print(park(connection), flush=True)
        elif command == "maps":
            report_maps(connection)
        elif command == "pointer":
            print(*pointer_image(connection, sys.argv[3]), flush=True)
        elif command == "cover":
            print(cover(connection, *map(int, sys.argv[3:8])), flush=True)
        else:
            raise SystemExit(f"xclient: no command {command}")
    finally:
        connection.close()


if __name__ == "__main__":
    main()
