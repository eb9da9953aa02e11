#pragma once
// SharedIconStyle: the program's widget style (Fusion) with its standard
// icons made once per process. The toolkit builds a standard icon afresh at
// every request, decoding its pictures from the resources each time, and
// every MDI child window asks for several while it is made (its system
// menu's actions), so opening a document paid for the same pictures again
// and again. Everything else passes through to the base style unchanged: an
// icon handed out is the very icon the base style makes for the same
// question (same standard pixmap, layout direction and palette).
//
// Toolkit-internal: the window layer installs it at start (win_app.cpp).

#include <QIcon>
#include <QProxyStyle>
#include <map>
#include <tuple>

class SharedIconStyle : public QProxyStyle {
  public:
    // Takes ownership of `base`.
    explicit SharedIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // How many icons were asked for without an option, and how many of
    // those questions went to the base style (each question once).
    int Requests() const { return m_requests; }
    int BaseRequests() const { return m_baseRequests; }

  private:
    // Standard pixmap, the widget's layout direction (-1 without one), the
    // program's layout direction, the palette's identity.
    using Key = std::tuple<int, int, int, qint64>;
    mutable std::map<Key, QIcon> m_icons;
    mutable int m_requests = 0;
    mutable int m_baseRequests = 0;
};
