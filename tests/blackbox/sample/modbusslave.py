#!/usr/bin/python3
"""A Modbus RTU slave on a serial port, driven line by line from stdin.

Usage: modbusslave.py PORT UNIT V0 V1 ...

It serves as many holding registers as values are given, from address 0 of
unit UNIT, holding those values at first, with pymodbus's own serial server
and framer. Commands on stdin:
  set V0 V1 ...   hold these register values; answers "held V0 V1 ..."
  corrupt         flip one data byte of the next reply; "corrupted" once sent
Every reply it sends is reported as "served V0 V1 ..." (the values it
carried, before any corruption). "ready" follows the opening of the port.
"""

import asyncio
import logging
import struct
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import StartAsyncSerialServer
from pymodbus.utilities import computeCRC


def report(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Slave:
    def __init__(self, unit, values):
        self.block = ModbusSequentialDataBlock(0, values)
        store = ModbusSlaveContext(hr=self.block, zero_mode=True)
        self.context = ModbusServerContext(slaves={unit: store}, single=False)
        self.corrupt_next = False

    def command(self, line):
        words = line.split()
        if not words:
            return
        if words[0] == "set":
            values = [int(w) & 0xFFFF for w in words[1:]]
            self.block.setValues(0, values)
            report("held " + " ".join(str(v) for v in values))
        elif words[0] == "corrupt":
            self.corrupt_next = True
            report("corrupt armed")

    def manipulate(self, response):
        registers = getattr(response, "registers", None)
        if registers is not None:
            report("served " + " ".join(str(v) for v in registers))
        if not self.corrupt_next or registers is None:
            return response, False
        self.corrupt_next = False
        frame = bytearray(struct.pack(">BB", response.unit_id, response.function_code) + response.encode())
        frame += struct.pack(">H", computeCRC(bytes(frame)))
        frame[3] ^= 0x5A
        report("corrupted")
        return bytes(frame), True


async def serve(port, slave):
    loop = asyncio.get_running_loop()

    def read_command():
        line = sys.stdin.readline()
        if not line:
            loop.remove_reader(sys.stdin.fileno())
            loop.stop()
            return
        slave.command(line)

    loop.add_reader(sys.stdin.fileno(), read_command)
    server = await StartAsyncSerialServer(context=slave.context, framer=ModbusRtuFramer, port=port,
                                          baudrate=19200, timeout=0.005, defer_start=True,
                                          response_manipulator=slave.manipulate)
    await server.start()
    report("ready")
    await server.serve_forever()


def main():
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
    port, unit, values = sys.argv[1], int(sys.argv[2]), [int(v) & 0xFFFF for v in sys.argv[3:]]
    try:
        asyncio.run(serve(port, Slave(unit, values)))
    except RuntimeError:
        # The loop stopped because stdin closed: the test is done with us.
        pass


if __name__ == "__main__":
    main()
