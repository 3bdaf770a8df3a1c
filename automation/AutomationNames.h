/*
 * Keeps the D-Bus strings that the automation code shares: the service name, the object paths and
 * the names of the error replies. The server builds, looks up and unregisters document objects by
 * these paths, so a change here moves every client's entry point at once.
 */
#pragma once

#include <QString>

// Where automation clients find the program on the session bus.
namespace AutomationNames {
inline const QString kService = QStringLiteral("org.orvanti.Kestrov64");
inline const QString kFactoryPath = QStringLiteral("/org/orvanti/Kestrov64");
// Ends in a slash because the owner id is appended directly: a document with ownerId 7 is exported
// at this prefix followed by 7.
inline const QString kDocumentPathPrefix = QStringLiteral("/org/orvanti/Kestrov64/Document/");
// Errors a client gets instead of a result.
inline const QString kErrorNoDocument = QStringLiteral("org.orvanti.Kestrov64.Error.NoDocument");
inline const QString kErrorNotYours = QStringLiteral("org.orvanti.Kestrov64.Error.NotYours");
inline const QString kErrorNoConnection = QStringLiteral("org.orvanti.Kestrov64.Error.NoConnection");
inline const QString kErrorConnectFailed = QStringLiteral("org.orvanti.Kestrov64.Error.ConnectFailed");
inline const QString kErrorBadUrl = QStringLiteral("org.orvanti.Kestrov64.Error.BadUrl");
inline const QString kErrorBadValue = QStringLiteral("org.orvanti.Kestrov64.Error.BadValue");
inline const QString kErrorNoFile = QStringLiteral("org.orvanti.Kestrov64.Error.NoFile");
inline const QString kErrorNoWindow = QStringLiteral("org.orvanti.Kestrov64.Error.NoWindow");
inline const QString kErrorBadFormat = QStringLiteral("org.orvanti.Kestrov64.Error.BadFormat");
} // namespace AutomationNames
