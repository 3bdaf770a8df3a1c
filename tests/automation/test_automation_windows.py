#!/usr/bin/python3
"""A client's document shown in a window: it becomes the user's.

Run under dbus-run-session like test_automation_dbus.py (ctest does it). After
Show the program has a window: the document stays open and reachable when the
client releases it, and the program does not end while the window is open.
"""
import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

import dbus

SOURCE = os.environ.get("KV_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
from kestrov64_automation import SERVICE, Kestrov64  # noqa: E402


class ShownDocument(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="kv-automation-windows-")
        self.bus = dbus.SessionBus()
        self.daemon = dbus.Interface(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                                     "org.freedesktop.DBus")
        self.reports = os.path.join(self.scratch, "sanitizer")
        self.daemon.UpdateActivationEnvironment({
            "XDG_CONFIG_HOME": os.path.join(self.scratch, "config"),
            "QT_QPA_PLATFORM": "offscreen",
            "ASAN_OPTIONS": "detect_leaks=0:log_path=" + self.reports,
            "UBSAN_OPTIONS": "print_stacktrace=1:log_path=" + self.reports,
        })
        self.pid = None

    def tearDown(self):
        if self.pid and os.path.exists("/proc/%d" % self.pid):
            os.kill(self.pid, signal.SIGTERM)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_a_shown_document_outlives_its_release_and_keeps_the_program(self):
        k = Kestrov64(self.bus)
        doc = k.create_document()
        self.pid = int(self.daemon.GetConnectionUnixProcessID(SERVICE))
        self.assertEqual(doc.CreatePollRequest(1, 40001, 2), 1)
        doc.Show()
        doc.Show()  # once it has a window, again is nothing
        k.release(doc)
        time.sleep(1.0)  # longer than the program waits before it ends unused
        self.assertTrue(self.daemon.NameHasOwner(SERVICE))
        self.assertIn(doc.path, [d.path for d in k.documents()])
        self.assertIn(doc.ReadValue(1, 0)[0], (266, 270))  # no connection: nothing was read
        with self.assertRaises(dbus.DBusException):
            k.release(doc)  # the user's now, not the client's
        # A second client document without a window is released as usual.
        other = k.create_document()
        k.release(other)
        time.sleep(1.0)
        self.assertTrue(self.daemon.NameHasOwner(SERVICE))
        self.assertEqual([d.path for d in k.documents()], [doc.path])
        reports = [f for f in os.listdir(self.scratch) if f.startswith("sanitizer")]
        self.assertEqual(reports, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
