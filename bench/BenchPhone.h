#ifndef BENCHPHONE_H
#define BENCHPHONE_H

#include "RegistryPhone.h"

#include <QString>
#include <QStringList>

// The test phone with a catalogue of installed applications to match.
class BenchPhone : public RegistryPhone
{
public:
    // Fills all three registries with apps entries each, split between native
    // and Java downloads and system applications with and without icons.
    // Returns the command line of every entry, as ps would print it.
    QStringList installCatalogue(int apps);

private:
    void writeIcon(const QString& phonePath) const;
};

#endif
