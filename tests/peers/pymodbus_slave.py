#!/usr/bin/python3
"""Modbus slave on pymodbus, the independent peer of the master library's tests.

Serves one known table on Modbus/TCP, Modbus/TCP over TLS (MBAP inside TLS,
client certificate required), RTU or ASCII on a serial device (a pty end).

Table, by 0-based wire address a (65536 points each, every unit id):
  holding register a = (a*3+1) & 0xFFFF      input register a = (a*7+2) & 0xFFFF
  coil a = (a % 3 == 0)                       discrete input a = (a % 5 == 0) or (a % 7 == 3)

Prints "PORT <n>" (the bound TCP port; 0 for serial) once it serves, then
"READY". Exits on SIGTERM/SIGINT or when its stdin closes.

Run with /usr/bin/python3 (Debian's pymodbus 3.0).
"""
import argparse
import asyncio
import logging
import os
import signal
import ssl
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext, ModbusSparseDataBlock)
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.framer.ascii_framer import ModbusAsciiFramer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import (ModbusSerialServer, ModbusTcpServer,
                                      ModbusTlsServer)

SIZE = 65536


def sparse(ranges, value):
    """A block that holds only the 0-based address ranges "0-119,1000-1009"."""
    points = {}
    for part in ranges.split(","):
        first, _, last = part.partition("-")
        for a in range(int(first), int(last or first) + 1):
            points[a] = value(a)
    return ModbusSparseDataBlock(points)


def make_context(args=None):
    holding = [(a * 3 + 1) & 0xFFFF for a in range(SIZE)]
    inputs = [(a * 7 + 2) & 0xFFFF for a in range(SIZE)]
    coils = [a % 3 == 0 for a in range(SIZE)]
    discretes = [a % 5 == 0 or a % 7 == 3 for a in range(SIZE)]
    # zero_mode: wire address a is element a (pymodbus otherwise shifts by one).
    hr = ModbusSequentialDataBlock(0, holding)
    if args is not None and args.holding_ranges:
        hr = sparse(args.holding_ranges, lambda a: (a * 3 + 1) & 0xFFFF)
    slave = ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, discretes),
        co=ModbusSequentialDataBlock(0, coils),
        hr=hr,
        ir=ModbusSequentialDataBlock(0, inputs),
        zero_mode=True,
    )
    if args is not None and args.units:
        # Only these unit ids answer; the others get no reply, as on a line.
        return ModbusServerContext(slaves={int(u): slave for u in args.units.split(",")}, single=False)
    return ModbusServerContext(slaves=slave, single=True)


def identity():
    ident = ModbusDeviceIdentification()
    ident.VendorName = "Orvanti Test"
    ident.ProductCode = "KV-PEER"
    ident.MajorMinorRevision = "3.0"
    return ident


def tls_context(args):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(certfile=args.cert, keyfile=args.key)
    if args.ca:
        ctx.load_verify_locations(cafile=args.ca)
    # pymodbus' own provider sets CERT_REQUIRED without any CA to check against;
    # here the test CA decides.
    ctx.verify_mode = ssl.CERT_NONE if args.no_client_cert else ssl.CERT_REQUIRED
    return ctx


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


async def main(args):
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)

    def stdin_ready():
        try:
            data = os.read(sys.stdin.fileno(), 4096)
        except OSError:
            data = b""
        if not data:
            stop.set()

    try:
        loop.add_reader(sys.stdin.fileno(), stdin_ready)
    except (OSError, ValueError, PermissionError):
        pass  # stdin not pollable (e.g. a file): rely on signals

    context = make_context(args)
    extra = {"identity": identity(), "ignore_missing_slaves": True}
    if args.tcp or args.tls:
        if args.tls:
            server = ModbusTlsServer(context, framer=ModbusSocketFramer,
                                     address=(args.host, args.port),
                                     sslctx=tls_context(args), loop=loop, **extra)
        else:
            server = ModbusTcpServer(context, framer=ModbusSocketFramer,
                                     address=(args.host, args.port), loop=loop, **extra)
        task = asyncio.create_task(server.serve_forever())
        done, _ = await asyncio.wait({task, server.serving},
                                     return_when=asyncio.FIRST_COMPLETED)
        if task in done:
            task.result()  # raises the bind error
        port = server.server.sockets[0].getsockname()[1]
        say(f"PORT {port}")
    else:
        framer = ModbusRtuFramer if args.rtu else ModbusAsciiFramer
        server = ModbusSerialServer(context, framer=framer, port=args.serial,
                                    baudrate=args.baud, bytesize=8,
                                    parity="N", stopbits=1, timeout=0.005, **extra)
        await server.start()
        if server.transport is None:
            raise SystemExit(f"cannot open {args.serial}")
        task = None
        say("PORT 0")
    say("READY")
    await stop.wait()
    if task is not None:
        task.cancel()
    await server.shutdown()


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    kind = p.add_mutually_exclusive_group(required=True)
    kind.add_argument("--tcp", action="store_true")
    kind.add_argument("--tls", action="store_true")
    kind.add_argument("--rtu", action="store_true")
    kind.add_argument("--ascii", action="store_true")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--ca")
    p.add_argument("--no-client-cert", action="store_true")
    p.add_argument("--serial")
    p.add_argument("--baud", type=int, default=19200)
    p.add_argument("--debug", action="store_true")
    p.add_argument("--units", help="answer only these unit ids, as 1,17,42")
    p.add_argument("--holding-ranges", help="holding registers only at these 0-based addresses, as 0-119,1000-1009")
    a = p.parse_args()
    logging.basicConfig(level=logging.DEBUG if a.debug else logging.WARNING,
                        stream=sys.stderr)
    try:
        asyncio.run(main(a))
    except KeyboardInterrupt:
        pass
