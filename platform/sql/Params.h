#pragma once
// Named parameters (":Name") of a query's SQL text, bound as values when it runs.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

namespace sql {

// One parameter. Its value is bound by type: integers, booleans (as 1 / 0), texts,
// byte arrays (blobs), doubles, date-times (ISO text); an invalid or null QVariant
// binds NULL.
class Param {
public:
    explicit Param(QString name) : name_(std::move(name)) {}

    const QString &name() const { return name_; }
    const QVariant &value() const { return value_; }
    bool isNull() const { return !value_.isValid() || value_.isNull(); }

    void setValue(const QVariant &value) { value_ = value; }
    void setAsInteger(int value) { value_ = value; }
    void setAsLargeInt(qint64 value) { value_ = value; }
    void setAsString(const QString &value) { value_ = value; }
    void setAsBoolean(bool value) { value_ = value; }
    void setAsBlob(const QByteArray &value) { value_ = value; }
    void setAsFloat(double value) { value_ = value; }
    void setAsDateTime(const QDateTime &value) { value_ = value; }
    void clear() { value_ = QVariant(); }

private:
    QString name_;
    QVariant value_;
};

// The parameters of one SQL text, in order of first appearance; names compare
// case-insensitively. A name used twice in the text is one parameter.
class Params {
public:
    int count() const { return static_cast<int>(items_.size()); }
    Param &at(int i) { return items_.at(i); }
    const Param &at(int i) const { return items_.at(i); }
    // Throws DatabaseError ("Nie znaleziono parametru <name>") when there is none.
    Param &byName(const QString &name);
    Param *find(const QString &name);
    const Param *find(const QString &name) const;

    // Replaces the list by the given names, keeping the values of names that stay.
    void reset(const QStringList &names);

private:
    std::vector<Param> items_;
};

} // namespace sql
