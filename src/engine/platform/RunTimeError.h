#pragma once

#include <QString>
#include <stdexcept>

// An error a step throws with its own description: the step becomes an unexpected failure and
// the work steps over it.
class RunTimeError : public std::runtime_error {
public:
    explicit RunTimeError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {}

    QString description() const { return m_description; }

private:
    QString m_description;
};
