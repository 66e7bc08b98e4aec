#pragma once
// An ordered, 1-based collection of library objects (not owned), optionally keyed
// by name: Nodes, Networks, NodeList, Fields, ValueChoices, ParamsByName...
// Item(i) outside 1..Count raises an OutsideError; Find(key) returns null.

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace netlib {

template <class T> class NetList {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }

    T* Item(int index) const {
        if (index < 1 || index > Count())
            throw OutsideError(NetErrors::InvalidArgument, QStringLiteral("NetList:Item"),
                               QStringLiteral("Index %1 out of range 1..%2").arg(index).arg(Count()));
        return m_items[index - 1];
    }
    /// The item stored under key (exact compare), or null.
    T* Find(const QString& key) const {
        const auto i = m_keys.indexOf(key);
        return i < 0 ? nullptr : m_items[i];
    }
    bool Exists(const QString& key) const { return m_keys.contains(key); }
    /// 1-based position of item (identity), 0 when absent.
    int IndexOf(const T* item) const { return static_cast<int>(m_items.indexOf(const_cast<T*>(item))) + 1; }
    const QStringList& Keys() const { return m_keys; }
    QString KeyAt(int index) const { return m_keys.value(index - 1); }

    void append(T* item, const QString& key = QString()) {
        m_items.append(item);
        m_keys.append(key);
    }
    void removeAt(int index) {
        m_items.removeAt(index - 1);
        m_keys.removeAt(index - 1);
    }
    void clear() {
        m_items.clear();
        m_keys.clear();
    }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    const QList<T*>& items() const { return m_items; }

private:
    QList<T*> m_items;
    QStringList m_keys;
};

} // namespace netlib
