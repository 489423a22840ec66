#pragma once

#include <QPushButton>

class IUserInterface;

/// @short A flat button drawn as a link: its label is the address it opens, and a click
/// opens prefix + address ("mailto:" + a mail address, or a web address) through the
/// desktop. A failure to open is not reported.
class COrvoLinkButton : public QPushButton {
    Q_OBJECT
public:
    COrvoLinkButton(IUserInterface &ui, QWidget *parent = nullptr);

    /// Sets what a click opens and shows `address` as the label.
    void setAddress(const QString &prefix, const QString &address);
    QString target() const { return m_prefix + m_address; }
    /// Shrinks or grows the button to its label.
    void sizeToContent();

private:
    IUserInterface &m_ui;
    QString m_prefix;
    QString m_address;
};
