#pragma once
// An environment of the tests' own: HOME set, and at most one more variable.
#include <QProcessEnvironment>

// HOME=/root, and `name`=`value` when a name is given.
inline QProcessEnvironment environmentWith(const char *name, const char *value)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), QStringLiteral("/root"));
    if (name)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return env;
}
