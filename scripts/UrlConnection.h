#pragma once

#include <QString>

class CAppCore;
class CConnect;
struct ConnectUrl;

// Opens the connection a command line names by URL and waits until it can
// carry requests (the link up, a modem's call made) for at most its time-out
// and a second. COM numbers follow the profile store's port table, as in the
// program's windows. Null with the reason in *failure when it cannot.
CConnect* OpenUrlConnection(CAppCore& core, ConnectUrl& url, QString* failure);
