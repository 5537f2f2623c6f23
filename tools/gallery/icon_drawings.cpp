/*
 * Draws the program's icons with QPainter and saves each as a PNG picture. Small helpers draw one
 * shape each on a common 32 by 32 grid; a table pairs every icon number with a function that lays
 * such shapes over each other, back to front. DrawProgramIcons walks the table and gives each
 * entry a fresh transparent image and painter. The helpers set the pen and brush they need and
 * leave them set, so code that draws after a helper must choose its own. Icons with letters use
 * fonts, so a Qt GUI application must exist first.
 */
#include "tools/gallery/icon_drawings.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "ui/dialogs/program_icons.h"

namespace gallery {
namespace {

// The helpers use literal coordinates around the centre 16, 16, so changing this number alone
// crops the drawings or leaves them in a corner.
constexpr int kSize = 32;

// Shared by all the drawings; a change here shows in every icon that uses the colour.
const QColor kBlue(40, 155, 207);
const QColor kDarkBlue(21, 64, 92);
const QColor kGreen(46, 170, 70);
const QColor kRed(210, 45, 40);
const QColor kAmber(240, 150, 20);
const QColor kYellow(245, 210, 40);
const QColor kGrey(140, 150, 155);
const QColor kLight(233, 233, 233);
const QColor kWhite(255, 255, 255);

using Drawing = std::function<void(QPainter&)>;

QPen Pen(const QColor& colour, double width)
{
    // Round caps and joins reach half the width past the end points: a line of width 3.5 is 1.75
    // longer at each end.
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A round badge of `colour` with a darker rim.
void Disc(QPainter& p, const QColor& colour, const QRectF& area = QRectF(2, 2, 28, 28))
{
    // darker(150) divides the brightness by 1.5, so a red of 210 gets a rim of 140. The rim
    // straddles the outline and reaches 0.75 outwards, to 1.25, still inside the picture.
    p.setPen(Pen(colour.darker(150), 1.5));
    p.setBrush(colour);
    p.drawEllipse(area);
}

// A rounded square badge of `colour`.
void Tile(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour.darker(150), 1.5));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
}

// One character in bold, centred in `area`.
void Letter(QPainter& p, const QString& text, const QColor& colour, int pixels,
            const QRectF& area = QRectF(0, 0, kSize, kSize))
{
    // A named font keeps the pictures alike wherever it is installed; elsewhere Qt picks a
    // substitute. The size is in pixels, so it does not depend on the image's resolution.
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(pixels);
    p.setFont(font);
    // Text is drawn with the pen, not the brush.
    p.setPen(colour);
    p.drawText(area, Qt::AlignCenter, text);
}

// A tick scaled to `area`: from the middle of the left side to the bottom at 38 % of the width,
// then to the top right corner. The default area gives (8, 16), (14.08, 23), (24, 9).
void Check(QPainter& p, const QColor& colour, double width, const QRectF& area = QRectF(8, 9, 16, 14))
{
    p.setPen(Pen(colour, width));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(area.left(), area.center().y()),
                              QPointF(area.left() + area.width() * 0.38, area.bottom()),
                              QPointF(area.right(), area.top())}));
}

// The two diagonals of a square from 10 to 22, centred on 16.
void Cross(QPainter& p, const QColor& colour, double width)
{
    p.setPen(Pen(colour, width));
    p.drawLine(QPointF(10, 10), QPointF(22, 22));
    p.drawLine(QPointF(22, 10), QPointF(10, 22));
}

// The arm: a base, two links and the probe, in `colour`.
void Arm(QPainter& p, const QColor& colour)
{
    // The links come first, so that the joints cover the bends at (11, 15) and (21, 7).
    p.setPen(Pen(colour, 3.5));
    p.drawLine(QPointF(7, 27), QPointF(15, 27));
    p.drawPolyline(QPolygonF({QPointF(11, 26), QPointF(11, 15), QPointF(21, 7), QPointF(25, 17)}));
    p.setBrush(colour);
    p.setPen(Pen(colour, 1));
    p.drawEllipse(QPointF(11, 15), 2.5, 2.5);
    p.drawEllipse(QPointF(21, 7), 2.5, 2.5);
    p.drawEllipse(QPointF(25.5, 19), 1.8, 1.8);
}

// The tracker: a tripod and its head with the beam's opening.
void Tracker(QPainter& p, const QColor& colour)
{
    // The legs meet at y 19. The head ends at 18, and half its 2.5 wide outline carries it to
    // 19.25, so the two join without a gap.
    p.setPen(Pen(colour, 2.5));
    p.drawLine(QPointF(16, 19), QPointF(8, 29));
    p.drawLine(QPointF(16, 19), QPointF(24, 29));
    p.drawLine(QPointF(16, 19), QPointF(16, 29));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(9, 5, 14, 13), 3, 3);
    p.setBrush(kDarkBlue);
    p.setPen(Pen(kDarkBlue, 1));
    p.drawEllipse(QPointF(16, 11.5), 3, 3);
}

// A status dot in the lower right corner.
void StatusDot(QPainter& p, const QColor& colour)
{
    // The white ring sets the dot off from what lies beneath, so it is drawn last. It reaches 24 +
    // 6.5 + 0.75 = 31.25, just inside the picture.
    p.setPen(Pen(kWhite, 1.5));
    p.setBrush(colour);
    p.drawEllipse(QPointF(24, 24), 6.5, 6.5);
}

// A status light: a lit disc with a highlight.
void Light(QPainter& p, const QColor& colour)
{
    // The gradient's centre lies up and left of the disc's centre at 16, 16, which puts the
    // highlight there. Beyond its radius of 16 the end colour continues, so the lower right edge
    // is evenly dark.
    QRadialGradient glow(QPointF(13, 12), 16);
    glow.setColorAt(0, colour.lighter(160));
    glow.setColorAt(1, colour.darker(110));
    p.setPen(Pen(colour.darker(170), 1.5));
    p.setBrush(glow);
    p.drawEllipse(QRectF(3, 3, 26, 26));
}

// An outline of 16 points, 22.5 degrees apart, on radii 13 and 10 in turn, gives eight pointed
// teeth: point 0 is (29, 16), point 1 about (25.2, 19.8).
void Gear(QPainter& p, const QColor& colour)
{
    QPainterPath gear;
    const QPointF centre(16, 16);
    for (int tooth = 0; tooth < 16; ++tooth) {
        const double angle = tooth * std::numbers::pi / 8;
        const double radius = tooth % 2 == 0 ? 13 : 10;
        const QPointF point = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        if (tooth == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    // A path is filled by the odd-even rule unless told otherwise, so this inner circle stays open
    // as the hole.
    gear.addEllipse(centre, 4, 4);
    p.setPen(Pen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawPath(gear);
}

// A page with lines of text.
void Page(QPainter& p, const QColor& lines)
{
    p.setPen(Pen(kGrey.darker(150), 1.5));
    p.setBrush(kWhite);
    // The step from (20, 3) to (26, 9) cuts off the upper right corner.
    p.drawPolygon(
        QPolygonF({QPointF(7, 3), QPointF(20, 3), QPointF(26, 9), QPointF(26, 29), QPointF(7, 29)}));
    p.setPen(Pen(lines, 1.5));
    // Four lines, at y 12, 16, 20 and 24.
    for (int y = 12; y <= 24; y += 4) p.drawLine(QPointF(10, y), QPointF(23, y));
}

// A circular arrow (reload, retry).
void Circling(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour, 3.5));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one starts
    // at 60 degrees and runs 280 to 340, leaving a gap of 80 on the right.
    p.drawArc(QRectF(7, 7, 18, 18), 60 * 16, 280 * 16);
    p.setPen(Pen(colour, 1));
    p.setBrush(colour);
    // The arrowhead sits on the arc's start, about (20.5, 8.2), and points clockwise.
    p.drawPolygon(QPolygonF({QPointF(18, 3), QPointF(26, 8), QPointF(17, 12)}));
}

// The probe: a stylus with its ball.
void Probe(QPainter& p, const QColor& colour)
{
    // A thick body, then a thinner stylus down to the ball. The ball is red whatever `colour` is.
    p.setPen(Pen(colour, 5));
    p.drawLine(QPointF(21, 4), QPointF(21, 13));
    p.setPen(Pen(colour, 2.5));
    p.drawLine(QPointF(21, 13), QPointF(13, 23));
    p.setPen(Pen(colour, 1));
    p.setBrush(kRed);
    // The stylus ends 2.8 from this centre, within the radius of 3.5, so the ball covers its tip.
    p.drawEllipse(QPointF(11, 25), 3.5, 3.5);
}

// The laser line scanner: a body and its fan of light.
void Scanner(QPainter& p, const QColor& body, const QColor& light)
{
    p.setPen(Pen(light, 1));
    QColor fan = light;
    // At 150 of 255 the fan is about 59 % opaque, so a drawing beneath it shows through.
    fan.setAlpha(150);
    p.setBrush(fan);
    p.drawPolygon(QPolygonF({QPointF(16, 14), QPointF(4, 29), QPointF(28, 29)}));
    // The body's lower edge is at 3 + 11 = 14, where the fan has its tip; drawn afterwards, it
    // covers that tip.
    p.setPen(Pen(body.darker(150), 1.5));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(6, 3, 20, 11), 3, 3);
}

// A reflector target: rings and a cross.
void Target(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 16), 11, 11);
    p.drawEllipse(QPointF(16, 16), 5, 5);
    // Each stroke crosses the outer ring, whose top is at 16 - 11 = 5, and stops at 9, short of
    // the inner ring at 11.
    p.drawLine(QPointF(16, 2), QPointF(16, 9));
    p.drawLine(QPointF(16, 23), QPointF(16, 30));
    p.drawLine(QPointF(2, 16), QPointF(9, 16));
    p.drawLine(QPointF(23, 16), QPointF(30, 16));
}

// The corners average x 15.7, so the triangle looks centred although it spans 12 to 23.
void Play(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour, 1));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(23, 16), QPointF(12, 23)}));
}

// Two bars 4 wide, at 10 to 14 and 18 to 22, mirrored about 16. Without a pen they keep exactly
// that width.
void Pause(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(10, 9, 4, 14));
    p.drawRect(QRectF(18, 9, 4, 14));
}

// A square from 10 to 22 without an outline, so its size is exact.
void SquareStop(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(10, 10, 12, 12));
}

void Octagon(QPainter& p, const QColor& colour)
{
    QPolygonF shape;
    for (int corner = 0; corner < 8; ++corner) {
        // The half step turns the shape so that its sides, not its corners, face up, down, left
        // and right: the first corner is at 22.5 degrees, about (28.9, 21.4).
        const double angle = (corner + 0.5) * std::numbers::pi / 4;
        shape << QPointF(16 + 14 * std::cos(angle), 16 + 14 * std::sin(angle));
    }
    p.setPen(Pen(colour.darker(150), 1.5));
    p.setBrush(colour);
    p.drawPolygon(shape);
}

// Widest at the bottom, so a sign put on it needs an area whose centre is below 16.
void Triangle(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour.darker(160), 1.5));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(16, 2), QPointF(30, 28), QPointF(2, 28)}));
}

// A check box (a light frame on dark) and a radio button, as the skinned buttons draw them.
void CheckBox(QPainter& p, bool checked)
{
    // Only the light frame is drawn and the rest stays transparent, so the icon needs a dark
    // background to be seen.
    p.setPen(Pen(kLight, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(5, 5, 22, 22));
    if (checked) Check(p, kLight, 3.5, QRectF(9, 10, 14, 12));
}

void Radio(QPainter& p, bool checked)
{
    p.setPen(Pen(kLight, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(16, 16), 11, 11);
    if (checked) {
        p.setBrush(kLight);
        // The ring's pen is still set, so the dot reaches 5 + 1 = 6, leaving a gap of 4 to the
        // ring's inner edge at 10.
        p.drawEllipse(QPointF(16, 16), 5, 5);
    }
}

// A cloud of points, or stripes of light.
void Points(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Odd rows shift by 3, half the spacing of 6: x runs 7, 13, 19, 25 in even rows and 10, 16,
    // 22, 28 in odd ones.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            p.drawEllipse(QPointF(7 + column * 6 + (row % 2) * 3, 7 + row * 6), 1.8, 1.8);
}

void Stripes(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour, 2.5));
    for (int row = 0; row < 4; ++row) {
        // The stripes are 5.5 apart, and each rises by 4 from left to right: the first runs from y
        // 10 to 6, the last from 26.5 to 22.5.
        const double y = 8 + row * 5.5;
        p.drawLine(QPointF(5, y + 2), QPointF(27, y - 2));
    }
}

// The exposure: a sun.
void Sun(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour, 2.5));
    for (int ray = 0; ray < 8; ++ray) {
        const double angle = ray * std::numbers::pi / 4;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Eight rays, 45 degrees apart, from 10 to 14 off the centre. Their round ends reach in to
        // 8.75 and the disc's outline out to 7.25, which leaves a narrow gap.
        p.drawLine(QPointF(16, 16) + direction * 10, QPointF(16, 16) + direction * 14);
    }
    p.setBrush(colour);
    p.drawEllipse(QPointF(16, 16), 6, 6);
}

// The control panel: sliders.
void Sliders(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour, 2));
    // The rails lie at y 9, 16 and 23. The handles are 6 high and start 3 above them, so each is
    // centred on its rail and covers it.
    for (int row = 0; row < 3; ++row) p.drawLine(QPointF(6, 9 + row * 7), QPointF(26, 9 + row * 7));
    p.setBrush(kAmber);
    p.setPen(Pen(kAmber.darker(150), 1));
    p.drawRect(QRectF(9, 6, 5, 6));
    p.drawRect(QRectF(19, 13, 5, 6));
    p.drawRect(QRectF(12, 20, 5, 6));
}

// The tool box.
void ToolBox(QPainter& p)
{
    // The handle comes first: it reaches down to 12, and the box, which starts at 10, hides its
    // lower end.
    p.setPen(Pen(kLight, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(11, 5, 10, 7), 2, 2);
    p.setPen(Pen(kRed.darker(150), 1.5));
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(3, 10, 26, 18), 3, 3);
    p.setPen(Pen(kWhite, 2));
    p.drawLine(QPointF(3, 17), QPointF(29, 17));
}

// The data collector: a chart rising over a grid.
void Chart(QPainter& p)
{
    Tile(p, kWhite);
    p.setPen(Pen(kGrey, 1));
    // Four upright lines, at x 9, 15, 21 and 27. The curve is drawn after them, to lie on top.
    for (int x = 9; x < 28; x += 6) p.drawLine(QPointF(x, 5), QPointF(x, 27));
    p.setPen(Pen(kBlue, 2.5));
    p.drawPolyline(QPolygonF({QPointF(5, 25), QPointF(12, 17), QPointF(18, 21), QPointF(27, 7)}));
}

// A home: the tracker's main page.
void Home(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour.darker(150), 1.5));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(16, 4), QPointF(29, 16), QPointF(25, 16), QPointF(25, 28),
                             QPointF(7, 28), QPointF(7, 16), QPointF(3, 16)}));
    p.setBrush(kDarkBlue);
    // The door ends at 19 + 9 = 28, level with the walls, and keeps their outline pen.
    p.drawRect(QRectF(13, 19, 6, 9));
}

// A camera (video capture's settings).
void Camera(QPainter& p, const QColor& colour)
{
    p.setPen(Pen(colour.darker(150), 1.5));
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
    // The top box spans 5 to 10 and overlaps the body, which starts at 9, so that the two join.
    p.drawRect(QRectF(11, 5, 10, 5));
    p.setBrush(kDarkBlue);
    p.drawEllipse(QPointF(16, 18), 6, 6);
}

// Every icon number and its drawing.
std::vector<std::pair<uint32_t, Drawing>> Drawings()
{
    // The order of calls within an entry is the order of the layers. The functions capture
    // nothing, so they stay valid after this returns. Each number must be listed once, since it
    // alone chooses the file that is written.
    return {
        {100,
         [](QPainter& p) {
             Tile(p, kDarkBlue);
             Letter(p, "K", kBlue.lighter(130), 22);
         }},
        {20080,
         [](QPainter& p) {
             Triangle(p, kYellow);
             // The area is centred on y 18 rather than 16, which puts the sign in the wider part
             // of the triangle.
             Letter(p, "!", kDarkBlue, 20, QRectF(0, 6, 32, 24));
         }},
        {20100,
         [](QPainter& p) {
             Light(p, kAmber);
             Letter(p, "!", kWhite, 18);
         }},
        {20101,
         [](QPainter& p) {
             Tile(p, kBlue);
             Arm(p, kWhite);
         }},
        {20104,
         [](QPainter& p) {
             Disc(p, kRed);
             Cross(p, kWhite, 3.5);
         }},
        {20105,
         [](QPainter& p) {
             Disc(p, kGrey);
             p.setPen(Pen(kWhite, 3));
             // The shaft stops at 22, one short of the arrowhead's tip, so its round end does not
             // stick out.
             p.drawLine(QPointF(9, 16), QPointF(22, 16));
             p.drawPolyline(QPolygonF({QPointF(17, 10), QPointF(23, 16), QPointF(17, 22)}));
         }},
        {20106,
         [](QPainter& p) {
             Disc(p, kGreen);
             Check(p, kWhite, 3.5);
         }},
        {20110, [](QPainter& p) { Home(p, kBlue); }},
        {20113, [](QPainter& p) { Light(p, kGreen); }},
        {20116, [](QPainter& p) { Radio(p, true); }},
        {20117, [](QPainter& p) { Radio(p, false); }},
        {20120, [](QPainter& p) { Gear(p, kGrey); }},
        {20127,
         [](QPainter& p) {
             Octagon(p, kRed);
             SquareStop(p, kWhite);
         }},
        {20128, [](QPainter& p) { Light(p, kAmber); }},
        {20129,
         [](QPainter& p) {
             Disc(p, kBlue);
             Letter(p, "i", kWhite, 20);
         }},
        {20132,
         [](QPainter& p) {
             Disc(p, kBlue);
             Letter(p, "?", kWhite, 20);
         }},
        {20133, [](QPainter& p) { Circling(p, kBlue); }},
        {20134, [](QPainter& p) { Page(p, kBlue); }},
        {20135, [](QPainter& p) { Camera(p, kGrey); }},
        {20141,
         [](QPainter& p) {
             Tile(p, kDarkBlue);
             Arm(p, kWhite);
             // This icon and the next two share tile and arm; the arm's shade and the dot's colour
             // tell them apart.
             StatusDot(p, kGreen);
         }},
        {20142,
         [](QPainter& p) {
             Tile(p, kDarkBlue);
             Arm(p, kGrey);
             StatusDot(p, kRed);
         }},
        {20143,
         [](QPainter& p) {
             Tile(p, kDarkBlue);
             Arm(p, kLight);
             StatusDot(p, kGrey);
         }},
        {20145,
         [](QPainter& p) {
             Probe(p, kLight);
             p.setPen(Pen(kAmber.darker(150), 1));
             p.setBrush(kAmber);
             p.drawEllipse(QPointF(24, 24), 6, 6);
         }},
        {20146,
         [](QPainter& p) {
             Probe(p, kLight);
             // The tick lies at the upper right, from (14, 10) to (28, 4), clear of the ball at
             // the lower left.
             Check(p, kGreen, 3.5, QRectF(14, 4, 14, 12));
         }},
        {20147,
         [](QPainter& p) {
             Target(p, kBlue);
             Probe(p, kLight);
         }},
        {20148,
         [](QPainter& p) {
             Scanner(p, kGrey, kRed);
             p.setPen(Pen(kRed, 3));
             // The bar goes over the finished scanner, from corner to corner.
             p.drawLine(QPointF(4, 4), QPointF(28, 28));
         }},
        {20166,
         [](QPainter& p) {
             Light(p, kYellow);
             Play(p, kWhite);
         }},
        {20170, [](QPainter& p) { Chart(p); }},
        {20173, [](QPainter& p) { Stripes(p, kRed); }},
        {20174, [](QPainter& p) { Points(p, kBlue); }},
        {20180,
         [](QPainter& p) {
             Light(p, kYellow);
             Pause(p, kWhite);
         }},
        {20182, [](QPainter& p) { Sun(p, kAmber); }},
        {20183, [](QPainter& p) { ToolBox(p); }},
        {20186, [](QPainter& p) { Scanner(p, kGrey, kRed); }},
        {20187, [](QPainter& p) { Scanner(p, kBlue, kRed); }},
        {20188, [](QPainter& p) { Scanner(p, kDarkBlue, kGreen); }},
        {20189, [](QPainter& p) { Scanner(p, kBlue, kAmber); }},
        {20190, [](QPainter& p) { CheckBox(p, true); }},
        {20192, [](QPainter& p) { CheckBox(p, false); }},
        {20203,
         [](QPainter& p) {
             Arm(p, kLight);
             Circling(p, kAmber);
         }},
        {20204, [](QPainter& p) { Sliders(p, kLight.darker(130)); }},
        {20210,
         [](QPainter& p) {
             Tracker(p, kGrey);
             // The scanner's body hides most of the tracker's head, while the legs show through
             // the fan.
             Scanner(p, kBlue, kRed);
         }},
        {20213, [](QPainter& p) { Target(p, kRed); }},
        {20214,
         [](QPainter& p) {
             Tile(p, kDarkBlue);
             p.setPen(Pen(kGreen, 2));
             p.drawPolyline(QPolygonF(
                 {QPointF(5, 20), QPointF(11, 12), QPointF(16, 18), QPointF(21, 8), QPointF(27, 14)}));
         }},
        {20215,
         [](QPainter& p) {
             Tile(p, kBlue);
             Tracker(p, kWhite);
         }},
        {20216,
         [](QPainter& p) {
             Tile(p, kGrey);
             Tracker(p, kWhite);
         }},
        {20217,
         [](QPainter& p) {
             Tile(p, kDarkBlue);
             Tracker(p, kGrey);
             // The tracker icons on a dark tile differ in the tracker's shade and the dot's
             // colour, as the arm's do.
             StatusDot(p, kRed);
         }},
        {20218,
         [](QPainter& p) {
             Tile(p, kDarkBlue);
             Tracker(p, kLight);
             StatusDot(p, kGrey);
         }},
        {20219,
         [](QPainter& p) {
             Tile(p, kDarkBlue);
             Tracker(p, kWhite);
             StatusDot(p, kGreen);
         }},
        {20225,
         [](QPainter& p) {
             Target(p, kBlue);
             Circling(p, kAmber);
         }},
        {20226,
         [](QPainter& p) {
             Probe(p, kLight);
             p.setPen(Pen(kGreen, 2.5));
             // The ball's outline ends at 25 + 3.5 + 0.5 = 29 and the line's upper edge is at
             // 28.75, so the probe rests on it.
             p.drawLine(QPointF(3, 30), QPointF(29, 30));
         }},
        {20227,
         [](QPainter& p) {
             Disc(p, kGreen);
             Play(p, kWhite);
         }},
        {20228,
         [](QPainter& p) {
             Disc(p, kRed);
             SquareStop(p, kWhite);
         }},
        {20229,
         [](QPainter& p) {
             Disc(p, kBlue);
             Circling(p, kWhite);
         }},
    };
}

}  // namespace

bool DrawProgramIcons(const std::filesystem::path& folder)
{
    // An existing folder is fine; one that cannot be made throws instead of returning false.
    std::filesystem::create_directories(folder);
    bool saved = true;
    for (const auto& [id, draw] : Drawings()) {
        QImage image(kSize, kSize, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it must be cleared; the alpha channel keeps the
        // background transparent in the file.
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is saved. A new painter for each icon
            // also keeps one drawing's pen, brush and font out of the next.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            draw(painter);
        }
        const std::filesystem::path file = folder / ui::ProgramIconFile(id);
        // The format is named, so it does not depend on the file's ending. A failed save is
        // reported and the remaining icons are still drawn; the result is true only if all were
        // saved.
        if (!image.save(QString::fromStdString(file.string()), "PNG")) {
            std::fprintf(stderr, "kelt-gallery: %s not saved\n", file.c_str());
            saved = false;
        }
    }
    return saved;
}

}  // namespace gallery
