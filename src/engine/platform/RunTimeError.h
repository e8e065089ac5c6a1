#pragma once

#include <QString>
#include <stdexcept>

// An error that a guarded routine reports in its error box and then steps over.
class RunTimeError : public std::runtime_error {
public:
    explicit RunTimeError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {}

    QString description() const { return m_description; }

private:
    QString m_description;
};
