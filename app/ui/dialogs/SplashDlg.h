#pragma once
// The borderless window that shows the branding's splash picture in the
// middle of the primary screen while the cameras start. A picture with an
// alpha channel shows only its opaque shape; others show as a rectangle.
#include <memory>

#include <QImage>
#include <QWidget>

class CBrandInfo;

class CSplashDlg : public QWidget {
    Q_OBJECT
public:
    // A splash window of the record's splash picture, not shown yet; null
    // when the record holds no splash picture.
    static std::unique_ptr<CSplashDlg> Create(const CBrandInfo& brand, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CSplashDlg(const QImage& picture, QWidget* parent);

    QImage m_picture;  // shares the record's pixels
};
