#pragma once
// A framed notice in the place of a panel or window this version does not
// have yet ("The scope is not available in this version.").

#include <QtCore/QString>
#include <QtWidgets/QFrame>

class QLabel;

namespace uitools {

class UnavailableNotice : public QFrame {
    Q_OBJECT
public:
    explicit UnavailableNotice(const QString& text, QWidget* parent = nullptr);
    QString text() const;

private:
    QLabel* m_label = nullptr;
};

} // namespace uitools
