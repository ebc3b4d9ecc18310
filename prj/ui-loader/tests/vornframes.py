"""The framed message of the network library's local links, as a peer of
its own writes and reads it: a big-endian qint64 length of the whole frame,
a flags byte 0 (no compression, no header extension), then one QVariant in
a QDataStream of version 12."""

import struct


class Rect(tuple):
    """QRect as (x, y, width, height)."""


class Point(tuple):
    """QPoint as (x, y)."""


class Size(tuple):
    """QSize as (width, height)."""


class Opaque:
    """A value of a type this peer does not read: the rest of the frame."""

    def __init__(self, type_id, data):
        self.type_id = type_id
        self.data = data

    def __repr__(self):
        return "Opaque(%d)" % self.type_id


BOOL, INT, UINT, LONGLONG, ULONGLONG, DOUBLE = 1, 2, 3, 4, 5, 6
MAP, LIST, STRING, STRINGLIST, BYTEARRAY = 8, 9, 10, 11, 12
RECT, SIZE, POINT = 19, 21, 25


class Int(int):
    """An int sent as qint32 (plain Python ints go as qint32 too)."""


class Double(float):
    pass


class UInt(int):
    pass


def _string(text):
    if text is None:
        return struct.pack(">I", 0xFFFFFFFF)
    data = text.encode("utf-16-be")
    return struct.pack(">I", len(data)) + data


def variant(value):
    if isinstance(value, bool):
        return struct.pack(">IB?", BOOL, 0, value)
    if isinstance(value, UInt):
        return struct.pack(">IBI", UINT, 0, value)
    if isinstance(value, int):
        return struct.pack(">IBi", INT, 0, value)
    if isinstance(value, float):
        return struct.pack(">IBd", DOUBLE, 0, value)
    if isinstance(value, str):
        return struct.pack(">IB", STRING, 0) + _string(value)
    if isinstance(value, bytes):
        return struct.pack(">IBI", BYTEARRAY, 0, len(value)) + value
    if isinstance(value, Rect):
        x, y, w, h = value
        return struct.pack(">IBiiii", RECT, 0, x, y, x + w - 1, y + h - 1)
    if isinstance(value, Point):
        return struct.pack(">IBii", POINT, 0, *value)
    if isinstance(value, Size):
        return struct.pack(">IBii", SIZE, 0, *value)
    if isinstance(value, dict):
        out = struct.pack(">IBI", MAP, 0, len(value))
        for key, item in value.items():
            out += _string(key) + variant(item)
        return out
    if isinstance(value, (list, tuple)):
        out = struct.pack(">IBI", LIST, 0, len(value))
        for item in value:
            out += variant(item)
        return out
    raise TypeError("no variant for %r" % (value,))


def frame(value):
    body = b"\x00" + variant(value)
    return struct.pack(">q", len(body) + 8) + body


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values if len(values) > 1 else values[0]

    def string(self):
        size = self.take(">I")
        if size == 0xFFFFFFFF:
            return ""
        text = self.data[self.pos:self.pos + size].decode("utf-16-be")
        self.pos += size
        return text

    def variant(self):
        type_id, _null = self.take(">IB")
        if type_id == 0:
            return None
        if type_id == BOOL:
            return self.take(">?")
        if type_id == INT:
            return self.take(">i")
        if type_id == UINT:
            return self.take(">I")
        if type_id == LONGLONG:
            return self.take(">q")
        if type_id == ULONGLONG:
            return self.take(">Q")
        if type_id == DOUBLE:
            return self.take(">d")
        if type_id == STRING:
            return self.string()
        if type_id == BYTEARRAY:
            size = self.take(">I")
            if size == 0xFFFFFFFF:
                return b""
            data = self.data[self.pos:self.pos + size]
            self.pos += size
            return data
        if type_id == MAP:
            count = self.take(">I")
            items = {}
            for _ in range(count):
                key = self.string()
                items[key] = self.variant()
            return items
        if type_id == LIST:
            return [self.variant() for _ in range(self.take(">I"))]
        if type_id == STRINGLIST:
            return [self.string() for _ in range(self.take(">I"))]
        if type_id == RECT:
            x1, y1, x2, y2 = self.take(">iiii")
            return Rect((x1, y1, x2 - x1 + 1, y2 - y1 + 1))
        if type_id == POINT:
            return Point(self.take(">ii"))
        if type_id == SIZE:
            return Size(self.take(">ii"))
        rest = self.data[self.pos:]
        self.pos = len(self.data)
        return Opaque(type_id, rest)


def decode(data):
    """The value of one whole frame."""
    length, flags = struct.unpack_from(">qB", data, 0)
    if length != len(data) or flags != 0:
        raise ValueError("frame of %d bytes, flags %d" % (length, flags))
    return Reader(data[9:]).variant()


class FrameBuffer:
    """Splits a byte stream into frames."""

    def __init__(self):
        self.data = b""

    def feed(self, data):
        self.data += data
        frames = []
        while len(self.data) >= 8:
            (length,) = struct.unpack_from(">q", self.data, 0)
            if len(self.data) < length:
                break
            frames.append(decode(self.data[:length]))
            self.data = self.data[length:]
        return frames
