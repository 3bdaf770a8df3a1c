#!/usr/bin/python3
"""Kestrov64 from another program: connect to a slave, poll ten holding
registers, read a float and write a register.

    tools/kestrov64_example.py tcp://127.0.0.1:502 [SLAVE]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kestrov64_automation import Kestrov64  # noqa: E402


def wait_for_values(doc, request_id, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        code, _ = doc.ReadValue(request_id, 0)
        if code != 270:  # 270: no reply yet
            return code
        time.sleep(0.05)
    return 270


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    slave = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    k = Kestrov64()
    link = k.connect(sys.argv[1])
    doc = k.create_document()
    try:
        doc.SetScanRate(250)
        rid = doc.CreatePollRequest(slave, 40001, 10)
        code = wait_for_values(doc, rid)
        if code != 0:
            print(f"poll failed with code {code}", file=sys.stderr)
            return 1
        print("registers 1-10:", [doc.ReadValue(rid, i)[1] & 0xFFFF for i in range(10)])
        print("float at 1-2 (low half first): %g" % doc.ReadFloat(rid, 0)[1])
        print("float at 1-2 (high half first): %g" % doc.ReadWSFloat(rid, 0)[1])
        doc.WriteValue(rid, 4, 1234)
        deadline = time.monotonic() + 10
        while doc.ReadValue(rid, 4)[1] != 1234 and time.monotonic() < deadline:
            time.sleep(0.05)
        print("register 5 after the write:", doc.ReadValue(rid, 4)[1])
    finally:
        k.release(doc)
        k.disconnect(link)
    return 0


if __name__ == "__main__":
    sys.exit(main())
