#ifndef REGISTRYPHONE_H
#define REGISTRYPHONE_H

#include "TestPhone.h"

#include <QByteArray>

// The test phone for code that reads the registries: it knows where the
// model looks for them. Kept apart from TestPhone so that tests of the
// platform alone need not link the model.
class RegistryPhone : public TestPhone
{
public:
    // The three registries, as the model's constants name them.
    void writeRegistries(const QByteArray& card, const QByteArray& phone, const QByteArray& system) const;
    // The fixtures' registries (tests/data/registries).
    void installRegistries() const;
    // Each registry as large as the reader takes, of the smallest groups that
    // each file an entry.
    void fillRegistriesToLimit() const;
};

#endif
