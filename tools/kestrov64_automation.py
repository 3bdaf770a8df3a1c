"""Client of the Kestrov64 automation interface on the session bus.

Uses Debian's python3-dbus (run with /usr/bin/python3). The first call starts
the program ("kestrov64 --automation") through its D-Bus service file when it
is not running; it stays alive while this client holds documents.

    from kestrov64_automation import Kestrov64
    k = Kestrov64()
    link = k.connect("tcp://127.0.0.1:502")     # the connection's name
    doc = k.create_document()                    # takes the newest connection
    rid = doc.CreatePollRequest(1, 40001, 10)    # holding registers 1-10 of slave 1
    code, value = doc.ReadValue(rid, 0)          # code 270 until the first pass, then 0
    code, number = doc.ReadFloat(rid, 2)         # registers 3 and 4, low half first
    doc.WriteValue(rid, 5, 1234)                 # queued; goes out before the next poll
    code, text = doc.ReadValueAs(rid, 6, "float_badc")   # any display format by name, as text
    doc.WriteValueAs(rid, 6, "uint64_abcdefgh", "18446744073709551615")
    k.release(doc)

The document methods keep their names and argument order; each returns its
code, and the read methods return (code, value). Codes: 0 done (for reads: the
value is valid), 256 no such request, 258 index or address out of range, 259
node above 247, 260 length out of range, 268 write refused, 266 connection
closed, 270 no reply yet, other: the last reply's result code.
"""

import dbus

SERVICE = "org.orvanti.Kestrov64"
FACTORY_PATH = "/org/orvanti/Kestrov64"
FACTORY_INTERFACE = "org.orvanti.Kestrov64.Factory"
DOCUMENT_INTERFACE = "org.orvanti.Kestrov64.Document"


class Document:
    """One Kestrov64 document: its poll requests, values and writes."""

    def __init__(self, bus, path):
        self.path = str(path)
        self._proxy = dbus.Interface(bus.get_object(SERVICE, self.path, introspect=False), DOCUMENT_INTERFACE)

    def CreatePollRequest(self, node, address, length):
        return int(self._proxy.CreatePollRequest(dbus.Int16(node), dbus.Int32(address), dbus.Int16(length)))

    def ReadValue(self, request_id, index):
        code, value = self._proxy.ReadValue(dbus.Int16(request_id), dbus.Int16(index))
        return int(code), int(value)

    def WriteValue(self, request_id, index, value):
        return int(self._proxy.WriteValue(dbus.Int16(request_id), dbus.Int16(index), dbus.Int16(value)))

    def ModifyPollRequest(self, request_id, node, address, length):
        return int(self._proxy.ModifyPollRequest(dbus.Int16(request_id), dbus.Int16(node), dbus.Int32(address),
                                                 dbus.Int16(length)))

    def DeletePollRequest(self, request_id):
        return int(self._proxy.DeletePollRequest(dbus.Int16(request_id)))

    def CreatePollRequest2(self, node, function, address, length):
        return int(self._proxy.CreatePollRequest2(dbus.Int16(node), dbus.Int16(function), dbus.Int16(address),
                                                  dbus.Int16(length)))

    def ReadFloat(self, request_id, index):
        code, value = self._proxy.ReadFloat(dbus.Int16(request_id), dbus.Int16(index))
        return int(code), float(value)

    def ReadWSFloat(self, request_id, index):
        code, value = self._proxy.ReadWSFloat(dbus.Int16(request_id), dbus.Int16(index))
        return int(code), float(value)

    def WriteFloat(self, request_id, index, value):
        return int(self._proxy.WriteFloat(dbus.Int16(request_id), dbus.Int16(index), dbus.Double(value)))

    def WriteWSFloat(self, request_id, index, value):
        return int(self._proxy.WriteWSFloat(dbus.Int16(request_id), dbus.Int16(index), dbus.Double(value)))

    def ReadValueAs(self, request_id, index, format_name):
        """The value from register index on in a display format ("float_badc",
        "int64_abcdefgh", "text", ... or the menu's name), as text."""
        code, value = self._proxy.ReadValueAs(dbus.Int16(request_id), dbus.Int16(index), dbus.String(format_name))
        return int(code), str(value)

    def WriteValueAs(self, request_id, index, format_name, value):
        return int(self._proxy.WriteValueAs(dbus.Int16(request_id), dbus.Int16(index), dbus.String(format_name),
                                            dbus.String(value)))

    def SetScanRate(self, milliseconds):
        return int(self._proxy.SetScanRate(dbus.Int32(milliseconds)))

    def SetConnection(self, name):
        self._proxy.SetConnection(name)

    def Show(self):
        self._proxy.Show()


class Kestrov64:
    """The program's factory: documents and connections."""

    def __init__(self, bus=None):
        self.bus = bus if bus is not None else dbus.SessionBus()
        self._factory = dbus.Interface(self.bus.get_object(SERVICE, FACTORY_PATH, introspect=False),
                                       FACTORY_INTERFACE)

    def connect(self, url):
        """Opens a connection (tcp://host:port, tls://host:port?cert=&key=&ca=,
        rtu:DEVICE?baud=&parity=&stop=, ascii:..., telnet://host:port?mode=rtu);
        returns its name. A failure raises dbus.DBusException with its text."""
        return str(self._factory.Connect(url))

    def disconnect(self, name):
        self._factory.Disconnect(name)

    def set_poll_delay(self, milliseconds):
        """Sets the delay the link keeps between exchanges (0 to 60000 ms,
        250 by default): every poll waits it, so it paces each pass of a
        document's poll requests. Returns the delay in force."""
        return int(self._factory.SetPollDelay(dbus.Int32(milliseconds)))

    def poll_delay(self):
        return int(self._factory.PollDelay())

    def create_document(self):
        return Document(self.bus, self._factory.CreateDocument())

    def documents(self):
        return [Document(self.bus, p) for p in self._factory.Documents()]

    def release(self, document):
        self._factory.ReleaseDocument(dbus.ObjectPath(document.path))
