"""The opens of ptys, in the order they happen, through inotify."""

import ctypes
import os
import struct

from .checks import CheckFailed


class PortOpenWatch:
    """The opens of the radios' ptys, in the order they happen, through one
    inotify instance: an open of COMn under Wine is an open of the pty that
    COMn links to. opens() gives the port numbers, one per open seen so far."""

    IN_OPEN = 0x20
    EVENT_HEAD = struct.Struct("iIII")  # watch descriptor, mask, cookie, name length

    def __init__(self, ptys):
        """ptys: {port number: pty path}."""
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise CheckFailed(f"inotify_init1 failed: {os.strerror(ctypes.get_errno())}")
        self.ports = {}
        for port_no, pty in ptys.items():
            watch = self.libc.inotify_add_watch(self.fd, pty.encode(), self.IN_OPEN)
            if watch < 0:
                raise CheckFailed(f"cannot watch {pty}: {os.strerror(ctypes.get_errno())}")
            self.ports[watch] = port_no
        self.seen = []

    def opens(self):
        while True:
            try:
                data = os.read(self.fd, 4096)
            except BlockingIOError:
                return list(self.seen)
            offset = 0
            while offset < len(data):
                watch, mask, _, name_length = self.EVENT_HEAD.unpack_from(data, offset)
                offset += self.EVENT_HEAD.size + name_length
                if mask & self.IN_OPEN and watch in self.ports:
                    self.seen.append(self.ports[watch])

    def close(self):
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1
