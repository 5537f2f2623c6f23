#pragma once
// cGradientGauge: the scanning widget's gauges: a bar filled up to its position
// with a gradient of two or three colours along its length, horizontal or
// vertical, and an optional text drawn over it.

#include <QWidget>
#include <string>
#include <vector>

#include "ui/controls/skin_palette.h"

namespace ui {

class cGradientGauge : public QWidget {
public:
    explicit cGradientGauge(QWidget* parent);

    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    void SetColours(std::vector<COLORREF> stops);
    void SetVertical(bool vertical);
    void SetText(const std::string& text);

    int Minimum() const { return m_nMinimum; }
    int Maximum() const { return m_nMaximum; }
    int Position() const { return m_nPosition; }
    bool IsVertical() const { return m_bVertical; }
    const std::vector<COLORREF>& Colours() const { return m_Colours; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nMinimum = 0;
    int m_nMaximum = 100;
    int m_nPosition = 0;
    bool m_bVertical = false;
    std::vector<COLORREF> m_Colours;
    QString m_sText;
};

}  // namespace ui
