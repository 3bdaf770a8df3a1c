#pragma once

#include <QString>
#include <QStringList>

class QTextDocument;

// The user manual as the help window reads it: its sections are found by the
// anchors of their headings (the heading's text in lower case, punctuation
// dropped, blanks as hyphens, as the usual Markdown renderers make them), and
// each window or dialog of the program has the section that explains it.
namespace ManualIndex {
QString Anchor(const QString& heading);

// The anchors of every heading of a manual read into document, in order.
QStringList Anchors(const QTextDocument& document);

// The section for a window, given the class names from the window's own class
// up through its base classes and then its parents'; empty: the manual's top.
QString SectionFor(const QStringList& classNames);

// Every class SectionFor knows with its section, for checking the manual.
QStringList KnownClasses();

// The links of the Markdown text that do not resolve: "#anchor" links to
// headings that are not there, relative links to files missing in folder.
QStringList BrokenLinks(const QString& markdown, const QString& folder);
} // namespace ManualIndex
