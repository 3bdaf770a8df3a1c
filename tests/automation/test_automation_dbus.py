#!/usr/bin/python3
"""Kestrov64's automation interface from another program.

Run under dbus-run-session with XDG_DATA_DIRS naming the build tree's share
folder (ctest does both): the first call starts "kestrov64 --automation"
through the activation file; the client is the Python module of tools/ on
python3-dbus, the device the pymodbus slave of tests/peers. The steps run in
order against one program, which ends when the last document is released.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import dbus
from dbus.lowlevel import MethodCallMessage

SOURCE = os.environ.get("KV_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
from kestrov64_automation import (DOCUMENT_INTERFACE, FACTORY_PATH, SERVICE,  # noqa: E402
                                  Kestrov64)

from pymodbus.client import ModbusTcpClient  # noqa: E402

PYTHON = "/usr/bin/python3"


def wait_until(predicate, seconds=10.0, step=0.02):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def wire_holding(a):
    return (a * 3 + 1) & 0xFFFF


def wire_input(a):
    return (a * 7 + 2) & 0xFFFF


def float_words(value, low_first):
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    low, high = bits & 0xFFFF, bits >> 16
    return [low, high] if low_first else [high, low]


def signed(word):
    return word - 0x10000 if word >= 0x8000 else word


class Automation(unittest.TestCase):
    """One program, one slave, the steps in their order (test_NN_)."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="kv-automation-")
        cls.slave = subprocess.Popen([PYTHON, os.path.join(SOURCE, "tests", "peers", "pymodbus_slave.py"), "--tcp",
                                      "--host", "127.0.0.1", "--port", "0"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        cls.port = None
        for line in cls.slave.stdout:
            if line.startswith("PORT "):
                cls.port = int(line.split()[1])
            if line.startswith("READY"):
                break
        cls.bus = dbus.SessionBus()
        cls.daemon = dbus.Interface(cls.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                                    "org.freedesktop.DBus")
        # The program gets a settings folder of its own and writes what the
        # sanitizers find where this test looks.
        cls.reports = os.path.join(cls.scratch, "sanitizer")
        cls.daemon.UpdateActivationEnvironment({
            "XDG_CONFIG_HOME": os.path.join(cls.scratch, "config"),
            "QT_QPA_PLATFORM": "offscreen",
            "ASAN_OPTIONS": "detect_leaks=0:log_path=" + cls.reports,
            "UBSAN_OPTIONS": "print_stacktrace=1:log_path=" + cls.reports,
        })
        cls.k = None
        cls.pid = None

    @classmethod
    def tearDownClass(cls):
        cls.slave.stdin.close()
        cls.slave.terminate()
        cls.slave.wait(10)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.assertIsNotNone(self.port, "the pymodbus slave did not start")

    def running(self):
        return bool(self.daemon.NameHasOwner(SERVICE))

    def modbus(self):
        client = ModbusTcpClient("127.0.0.1", port=self.port)
        self.assertTrue(client.connect())
        return client

    def values(self, doc, rid, count):
        return [doc.ReadValue(rid, i) for i in range(count)]

    def test_01_first_call_starts_the_program(self):
        self.assertFalse(self.running())
        cls = type(self)
        cls.k = Kestrov64(self.bus)
        cls.link = cls.k.connect("tcp://127.0.0.1:%d" % self.port)
        self.assertEqual(cls.link, "127.0.0.1")
        self.assertTrue(self.running())
        cls.pid = int(self.daemon.GetConnectionUnixProcessID(SERVICE))
        with open("/proc/%d/cmdline" % cls.pid, "rb") as f:
            argv = f.read().split(b"\0")
        self.assertTrue(argv[0].endswith(b"kestrov64"), argv)
        self.assertIn(b"--automation", argv)

    def test_02_connect_failures_are_errors_with_their_text(self):
        with self.assertRaises(dbus.DBusException) as caught:
            self.k.connect("tcp://127.0.0.1:1")
        self.assertEqual(caught.exception.get_dbus_name(), "org.orvanti.Kestrov64.Error.ConnectFailed")
        self.assertIn("127.0.0.1:1)", caught.exception.get_dbus_message())
        with self.assertRaises(dbus.DBusException) as caught:
            self.k.connect("carrier-pigeon://loft")
        self.assertEqual(caught.exception.get_dbus_name(), "org.orvanti.Kestrov64.Error.BadUrl")
        with self.assertRaises(dbus.DBusException) as caught:
            self.k.disconnect("no such link")
        self.assertEqual(caught.exception.get_dbus_name(), "org.orvanti.Kestrov64.Error.NoConnection")

    def test_03_poll_request_reads_270_then_the_slaves_values(self):
        cls = type(self)
        cls.doc = self.k.create_document()
        self.assertIn(cls.doc.path, [d.path for d in self.k.documents()])
        self.assertEqual(cls.doc.SetScanRate(20), 1000)  # below the limit: the old rate stays
        self.assertEqual(cls.doc.SetScanRate(10000), 10000)  # no pass for a while
        self.assertEqual(cls.doc.CreatePollRequest(1, 40001, 10), 1)
        self.assertEqual(cls.doc.ReadValue(1, 0)[0], 270)
        self.assertEqual(cls.doc.SetScanRate(250), 250)
        self.assertTrue(wait_until(lambda: cls.doc.ReadValue(1, 0)[0] != 270))
        self.assertEqual(self.values(cls.doc, 1, 10), [(0, wire_holding(a)) for a in range(10)])

    def test_04_two_poll_requests_in_one_pass(self):
        doc = self.doc
        self.assertEqual(doc.SetScanRate(10000), 10000)
        b = doc.CreatePollRequest(2, 30011, 4)
        c = doc.CreatePollRequest2(3, 3, 21, 2)
        self.assertEqual((b, c), (2, 3))
        # One tick: both are read in the same pass.
        self.assertEqual(doc.SetScanRate(50), 50)
        self.assertTrue(wait_until(lambda: doc.ReadValue(b, 0)[0] == 0 and doc.ReadValue(c, 0)[0] == 0, 5))
        self.assertEqual(self.values(doc, b, 4), [(0, wire_input(10 + i)) for i in range(4)])
        self.assertEqual(self.values(doc, c, 2), [(0, wire_holding(20 + i)) for i in range(2)])
        code, number = doc.ReadWSFloat(b, 1)
        self.assertEqual(code, 0)
        self.assertEqual(number, struct.unpack(">f", struct.pack(">HH", wire_input(11), wire_input(12)))[0])
        self.assertEqual(doc.SetScanRate(250), 250)

    def test_04b_the_delay_between_polls_is_the_clients_to_set(self):
        self.assertEqual(self.k.poll_delay(), 250)
        self.assertEqual(self.k.set_poll_delay(0), 0)
        self.assertEqual(self.k.poll_delay(), 0)
        for bad in (-1, 60001):
            with self.assertRaises(dbus.DBusException) as caught:
                self.k.set_poll_delay(bad)
            self.assertEqual(caught.exception.get_dbus_name(), "org.orvanti.Kestrov64.Error.BadValue")
            self.assertIn("0 to 60000 ms", caught.exception.get_dbus_message())
        self.assertEqual(self.k.poll_delay(), 0)
        # Polls go on at the new pace.
        doc = self.doc
        self.assertEqual(doc.SetScanRate(50), 50)
        rid = doc.CreatePollRequest(1, 40051, 1)
        self.assertTrue(wait_until(lambda: doc.ReadValue(rid, 0) == (0, wire_holding(50)), 5))
        self.assertEqual(doc.DeletePollRequest(rid), 0)
        self.assertEqual(self.k.set_poll_delay(250), 250)
        self.assertEqual(doc.SetScanRate(250), 250)

    def test_05_writes_change_the_slaves_registers(self):
        doc = self.doc
        regs = doc.CreatePollRequest(1, 40101, 6)
        self.assertEqual(doc.WriteValue(regs, 0, -1234), 0)
        self.assertEqual(doc.WriteFloat(regs, 1, 1.5), 0)
        self.assertEqual(doc.WriteWSFloat(regs, 3, -2.25), 0)
        want = [(-1234) & 0xFFFF] + float_words(1.5, True) + float_words(-2.25, False) + [wire_holding(105)]
        client = self.modbus()
        try:
            self.assertTrue(wait_until(
                lambda: client.read_holding_registers(100, 6, slave=1).registers == want, 10, 0.05))
        finally:
            client.close()
        # And the document reads them back in the next pass.
        self.assertTrue(wait_until(lambda: doc.ReadValue(regs, 0) == (0, -1234)))
        self.assertTrue(wait_until(lambda: doc.ReadFloat(regs, 1) == (0, 1.5)))
        self.assertEqual(doc.ReadWSFloat(regs, 3), (0, -2.25))
        self.assertEqual(doc.ReadValue(regs, 5), (0, signed(wire_holding(105))))
        self.assertEqual(doc.DeletePollRequest(regs), 0)

    def test_05b_values_in_named_formats_both_ways(self):
        doc = self.doc
        regs = doc.CreatePollRequest(1, 40201, 8)
        # The test's own client puts the values there, bytes laid by hand.
        badc = list(struct.unpack(">HH", bytes([0xF6, 0x42, 0x79, 0xE9])))  # 123.456f = 42 F6 E9 79
        int64_dcba = [0xFEFF, 0xFFFF, 0xFFFF, 0xFFFF]  # -2 = FF FF FF FF FF FF FF FE as HGFEDCBA
        text = list(struct.unpack(">H", b"KV"))
        client = self.modbus()
        try:
            client.write_registers(200, badc + int64_dcba + text + [0], slave=1)
        finally:
            client.close()
        self.assertTrue(wait_until(lambda: doc.ReadValueAs(regs, 0, "float_badc") == (0, "123.456")))
        self.assertEqual(doc.ReadValueAs(regs, 2, "int64_hgfedcba"), (0, "-2"))
        self.assertEqual(doc.ReadValueAs(regs, 6, "Text (AB, high byte first)"), (0, "KV"))
        self.assertEqual(doc.ReadValueAs(regs, 6, "text_swapped"), (0, "VK"))
        self.assertEqual(doc.ReadValueAs(regs, 7, "float_abcd")[0], 258)  # its second register is beyond
        self.assertEqual(doc.ReadValueAs(99, 0, "float_abcd")[0], 256)
        # The historical register orders under their names: CDAB is ReadFloat's, ABCD ReadWSFloat's.
        def single(text):
            return struct.unpack("<f", struct.pack("<f", float(text)))[0]
        for name, method in (("float_cdab", doc.ReadFloat), ("float_abcd", doc.ReadWSFloat)):
            code, number = method(regs, 0)
            code_as, text_as = doc.ReadValueAs(regs, 0, name)
            self.assertEqual((code_as, single(text_as)), (code, number), name)
        self.assertEqual(doc.WriteValueAs(regs, 0, "float_dcba", "-2.5"), 0)  # C0 20 00 00
        self.assertEqual(doc.WriteValueAs(regs, 2, "uint64_badcfehg", "18446744073709551614"), 0)
        self.assertEqual(doc.WriteValueAs(regs, 6, "text", "Hi!"), 0)
        want = [0x0000, 0x20C0] + [0xFFFF, 0xFFFF, 0xFFFF, 0xFEFF] + [0x4869, 0x2100]
        client = self.modbus()
        try:
            self.assertTrue(wait_until(
                lambda: client.read_holding_registers(200, 8, slave=1).registers == want, 10, 0.05))
        finally:
            client.close()
        self.assertTrue(wait_until(lambda: doc.ReadValueAs(regs, 0, "float_dcba") == (0, "-2.5")))
        self.assertEqual(doc.WriteValueAs(regs, 7, "text", "abc"), 258)  # two registers from the last one
        for bad_format in ("float", "", "float_abcd "[:-2]):
            with self.assertRaises(dbus.DBusException) as caught:
                doc.ReadValueAs(regs, 0, bad_format)
            self.assertEqual(caught.exception.get_dbus_name(), "org.orvanti.Kestrov64.Error.BadFormat")
        for fmt, value in (("int32_badc", "2147483648"), ("uint64_abcdefgh", "-1"), ("float_badc", "1e39"),
                           ("double_abcdefgh", "one"), ("text", "\u20ac")):
            with self.assertRaises(dbus.DBusException) as caught:
                doc.WriteValueAs(regs, 0, fmt, value)
            self.assertEqual(caught.exception.get_dbus_name(), "org.orvanti.Kestrov64.Error.BadValue", fmt)
        self.assertEqual(doc.DeletePollRequest(regs), 0)

    def test_06_every_code_in_its_situation(self):
        doc = self.doc
        coils = doc.CreatePollRequest(1, 1, 8)
        inputs = doc.CreatePollRequest(1, 30001, 2)
        self.assertEqual(doc.CreatePollRequest(1, 25000, 1), 0)
        self.assertEqual(doc.CreatePollRequest(1, 40001, 2001), 0)
        self.assertEqual(doc.ReadValue(1, 0)[0], 0)
        self.assertEqual(doc.ReadValue(999, 0)[0], 256)
        self.assertEqual(doc.ReadFloat(coils, 0)[0], 256)
        self.assertEqual(doc.ReadValue(1, 10)[0], 258)
        self.assertEqual(doc.ModifyPollRequest(inputs, 248, 30001, 2), 259)
        self.assertEqual(doc.ModifyPollRequest(inputs, 1, 30001, 2001), 260)
        self.assertEqual(doc.ModifyPollRequest(inputs, 1, 20001, 2), 258)
        self.assertEqual(doc.WriteValue(inputs, 0, 1), 268)
        self.assertEqual(doc.DeletePollRequest(inputs), 0)
        self.assertEqual(doc.DeletePollRequest(inputs), 256)
        self.assertEqual(doc.DeletePollRequest(coils), 0)
        # The connection closed: every request says 266 at the next tick.
        self.k.disconnect(self.link)
        self.assertTrue(wait_until(lambda: doc.ReadValue(1, 0)[0] == 266, 5))
        self.assertEqual(doc.ReadFloat(1, 0)[0], 266)
        # Another connection, named; the document is moved to it.
        cls = type(self)
        cls.link = self.k.connect("tcp://127.0.0.1:%d?name=slave" % self.port)
        self.assertEqual(cls.link, "slave")
        with self.assertRaises(dbus.DBusException) as caught:
            doc.SetConnection("no such link")
        self.assertEqual(caught.exception.get_dbus_name(), "org.orvanti.Kestrov64.Error.NoConnection")
        doc.SetConnection(cls.link)
        self.assertTrue(wait_until(lambda: doc.ReadValue(1, 0) == (0, wire_holding(0)), 5))

    def test_07_deleting_requests_while_polls_are_out_does_not_stop_the_service(self):
        doc = self.doc
        self.assertEqual(doc.SetScanRate(50), 50)
        churn = doc.CreatePollRequest(1, 40301, 100)
        for _ in range(300):
            self.assertEqual(doc.DeletePollRequest(churn), 0)
            churn = doc.CreatePollRequest(1, 40301, 100)
        self.assertEqual(doc.DeletePollRequest(churn), 0)
        late = doc.CreatePollRequest(1, 40311, 1)
        self.assertTrue(wait_until(lambda: doc.ReadValue(late, 0) == (0, wire_holding(310)), 5))
        self.assertEqual(doc.DeletePollRequest(late), 0)
        self.assertEqual(doc.SetScanRate(250), 250)

    def test_08_ids_wrap_to_negative_and_skip_zero(self):
        cls = type(self)
        cls.spare = self.k.create_document()
        spare = cls.spare

        def consume(first, last):
            # Creates and deletes ids first..last without waiting for each
            # answer; the calls arrive in order, and a wrong guess of an id
            # would leave a request behind that the checks below see.
            path = spare.path
            for rid in ids_between(first, last):
                create = MethodCallMessage(SERVICE, path, DOCUMENT_INTERFACE, "CreatePollRequest")
                create.append(dbus.Int16(1), dbus.Int32(40001), dbus.Int16(1), signature="nin")
                create.set_no_reply(True)
                self.bus.send_message(create)
                delete = MethodCallMessage(SERVICE, path, DOCUMENT_INTERFACE, "DeletePollRequest")
                delete.append(dbus.Int16(rid), signature="n")
                delete.set_no_reply(True)
                self.bus.send_message(delete)

        def ids_between(first, last):
            rid = first
            while True:
                yield rid
                if rid == last:
                    return
                rid = 1 if rid == -1 else (rid + 1 + 32768) % 65536 - 32768

        self.assertEqual(spare.CreatePollRequest(1, 40001, 1), 1)
        self.assertEqual(spare.DeletePollRequest(1), 0)
        consume(2, 32765)
        self.assertEqual(spare.CreatePollRequest(1, 40001, 1), 32766)
        self.assertEqual(spare.CreatePollRequest(1, 40001, 1), 32767)
        self.assertEqual(spare.CreatePollRequest(1, 40001, 1), -32768)
        for rid in (32766, 32767, -32768):
            self.assertEqual(spare.DeletePollRequest(rid), 0)
        consume(-32767, -2)
        self.assertEqual(spare.CreatePollRequest(1, 40001, 1), -1)
        self.assertEqual(spare.CreatePollRequest(1, 40001, 1), 1)  # never 0
        for rid in (-1, 1):
            self.assertEqual(spare.DeletePollRequest(rid), 0)
        # Every guessed id was right: nothing was left behind.
        self.assertEqual([spare.DeletePollRequest(rid) for rid in (2, 1000, 32765, -32767, -2)], [256] * 5)

    def test_09_introspection_lists_the_methods_with_their_types(self):
        xml = str(dbus.Interface(self.bus.get_object(SERVICE, self.doc.path, introspect=False),
                                 "org.freedesktop.DBus.Introspectable").Introspect())
        import xml.etree.ElementTree as ET
        iface = [i for i in ET.fromstring(xml).findall("interface") if i.get("name") == DOCUMENT_INTERFACE][0]
        methods = {}
        for m in iface.findall("method"):
            args = m.findall("arg")
            ins = "".join(a.get("type") for a in args if a.get("direction", "in") == "in")
            outs = "".join(a.get("type") for a in args if a.get("direction") == "out")
            methods[m.get("name")] = (ins, outs)
        want = {
            "CreatePollRequest": ("nin", "n"), "ReadValue": ("nn", "nn"), "WriteValue": ("nnn", "n"),
            "ModifyPollRequest": ("nnin", "n"), "DeletePollRequest": ("n", "n"),
            "CreatePollRequest2": ("nnnn", "n"), "ReadFloat": ("nn", "nd"), "ReadWSFloat": ("nn", "nd"),
            "WriteFloat": ("nnd", "n"), "WriteWSFloat": ("nnd", "n"), "SetScanRate": ("i", "i"),
            "ReadValueAs": ("nns", "ns"), "WriteValueAs": ("nnss", "n"),
            "SetConnection": ("s", ""), "Show": ("", ""),
        }
        self.assertEqual(methods, want)
        factory = str(dbus.Interface(self.bus.get_object(SERVICE, FACTORY_PATH, introspect=False),
                                     "org.freedesktop.DBus.Introspectable").Introspect())
        for name in ("CreateDocument", "Documents", "Connect", "Disconnect", "ReleaseDocument", "SetPollDelay",
                     "PollDelay"):
            self.assertIn('<method name="%s">' % name, factory)

    def test_10_bad_calls_get_errors_and_the_program_lives_on(self):
        raw = self.bus.get_object(SERVICE, self.doc.path, introspect=False)
        bad = [
            lambda: raw.ReadValue("one", "two", dbus_interface=DOCUMENT_INTERFACE),
            lambda: raw.ReadValue(dbus.Int16(1), dbus_interface=DOCUMENT_INTERFACE),
            lambda: raw.CreatePollRequest(dbus.Int32(1), dbus.Int32(40001), dbus.Int32(10),
                                          dbus_interface=DOCUMENT_INTERFACE),
            lambda: raw.WriteFloat(dbus.Int16(1), dbus.Int16(0), "1.5", dbus_interface=DOCUMENT_INTERFACE),
            lambda: raw.NoSuchMethod(dbus_interface=DOCUMENT_INTERFACE),
            lambda: self.bus.get_object(SERVICE, "/org/orvanti/Kestrov64/Document/31999", introspect=False)
            .ReadValue(dbus.Int16(1), dbus.Int16(0), dbus_interface=DOCUMENT_INTERFACE),
            lambda: self.bus.get_object(SERVICE, "/nowhere", introspect=False)
            .CreateDocument(dbus_interface="org.orvanti.Kestrov64.Factory"),
            lambda: self.k._factory.ReleaseDocument(dbus.ObjectPath("/org/orvanti/Kestrov64/Document/31999")),
            lambda: self.k._factory.ReleaseDocument("not a path"),
            lambda: self.k._factory.Connect(dbus.Int32(5)),
        ]
        for n, call in enumerate(bad):
            with self.assertRaises(dbus.DBusException, msg="bad call %d" % n):
                call()
        # A released document is gone: calls on it are errors too.
        gone = self.k.create_document()
        self.assertEqual(gone.CreatePollRequest(1, 40001, 1), 1)
        self.k.release(gone)
        self.assertNotIn(gone.path, [d.path for d in self.k.documents()])
        with self.assertRaises(dbus.DBusException):
            gone.ReadValue(1, 0)
        with self.assertRaises(dbus.DBusException):
            self.k.release(gone)
        self.assertEqual(int(self.daemon.GetConnectionUnixProcessID(SERVICE)), self.pid)
        self.assertEqual(self.doc.ReadValue(1, 0), (0, wire_holding(0)))

    def test_11_a_client_leaving_the_bus_releases_its_documents(self):
        code = ("import sys; sys.path.insert(0, %r)\n"
                "from kestrov64_automation import Kestrov64\n"
                "k = Kestrov64()\n"
                "d = k.create_document()\n"
                "print(d.path, d.CreatePollRequest(1, 40001, 1), flush=True)\n") % os.path.join(SOURCE, "tools")
        out = subprocess.run([PYTHON, "-c", code], capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        path, rid = out.stdout.split()
        self.assertEqual(rid, "1")
        self.assertTrue(wait_until(lambda: path not in [d.path for d in self.k.documents()], 5))
        self.assertEqual(int(self.daemon.GetConnectionUnixProcessID(SERVICE)), self.pid)

    def test_12_the_program_ends_when_its_documents_are_released(self):
        other = self.k.documents()
        self.k.release(self.spare)
        self.assertTrue(self.running())  # self.doc is still held
        self.k.release(self.doc)
        self.assertEqual(len(self.k.documents()) if self.running() else 0, 0)
        self.assertTrue(wait_until(lambda: not self.running(), 10))
        self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d" % self.pid), 10))
        self.assertGreaterEqual(len(other), 2)
        reports = [f for f in os.listdir(self.scratch) if f.startswith("sanitizer")]
        texts = "".join(open(os.path.join(self.scratch, f)).read() for f in reports)
        self.assertEqual(reports, [], texts)


if __name__ == "__main__":
    unittest.main(verbosity=2)
