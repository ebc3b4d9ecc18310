/*
 * Checks the script-side geometry types by evaluating short scripts and comparing their text with
 * the expected text. Each data function fills the table for the slot it is named after, and that
 * slot compares one row at a time. Qt Test runs init and cleanup around every row, so each script
 * gets a newly started post and no variable survives into the next row. The last test builds its
 * objects from C++ instead, because their content sits in the internal data of a script value,
 * which script text cannot write.
 */
#include <QtTest>

#include "valueprobe.h"

// QPoint, QSize and QRect: the argument readers of the constructors and
// the accessors, with their integer conversions and text forms.
class tst_QGeometry : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_post.stop(); }
    void points_data();
    void points() { m_post.compareRow(); }
    void sizes_data();
    void sizes() { m_post.compareRow(); }
    void rects_data();
    void rects() { m_post.compareRow(); }
    void mapsInTheData();

private:
    // Members are destroyed in reverse order, so the probe goes before the post it was started on.
    PostHost m_post;
    ValueProbe m_probe;
};

void tst_QGeometry::init()
{
    m_probe.start(m_post, {"QPoint", "QSize", "QRect"});
}

void tst_QGeometry::points_data()
{
    PostHost::addColumns();
    PostHost::addRow("no argument", "String(new QPoint())", "QPoint(0,0)");
    // A single number is not enough for a point: it falls back to the default instead of filling
    // x.
    PostHost::addRow("one argument", "String(new QPoint(5))", "QPoint(0,0)");
    PostHost::addRow("a third is ignored", "String(new QPoint(1, 2, 3))", "QPoint(1,2)");
    PostHost::addRow("texts as integers", "String(new QPoint('3', '4'))", "QPoint(3,4)");
    // The cut goes towards zero, so -1.9 becomes -1 and not -2.
    PostHost::addRow("fractions cut", "String(new QPoint(1.9, -1.9))", "QPoint(1,-1)");
    // The copy has its own coordinates: writing 9 to q.x leaves p.x at 1, and the two are
    // different objects.
    PostHost::addRow("a copy", "var p = new QPoint(1, 2); var q = new QPoint(p); q.x = 9; String(q) + (q === p) + p.x",
                       "QPoint(9,2)false1");
    // Assignment is stricter than the constructor, which takes '3' as 3; here the text is ignored
    // and x keeps 1.
    PostHost::addRow("a text is no number", "var p = new QPoint(1, 2); p.x = '7'; p.x", "1");
    // 4294967295 is 2^32 - 1, which reads as -1 in a signed 32-bit integer.
    PostHost::addRow("32-bit wrap", "var p = new QPoint(1, 2); p.x = 4294967295; p.x", "-1");
    PostHost::addRow("rx only reads", "var p = new QPoint(1, 2); p.rx(9) + ',' + p.x + ',' + p.ry()", "1,1,2");
    PostHost::addRow("isNull", "new QPoint().isNull() + ',' + new QPoint(0, 1).isNull()", "true,false");
    PostHost::addRow("setY answers the instance", "var p = new QPoint(); (p.setY(3) === p) + String(p)", "trueQPoint(0,3)");
    PostHost::addRow("to a host method", "probe.pointText(new QPoint(-3, 4))", "-3,4");
}

void tst_QGeometry::sizes_data()
{
    PostHost::addColumns();
    // An empty size is -1 by -1, not zero, so the fallback rows below can be told apart from a
    // real 0 by 0 size.
    PostHost::addRow("no argument", "String(new QSize())", "QSize(-1,-1)");
    PostHost::addRow("one argument", "String(new QSize(3))", "QSize(-1,-1)");
    // Unlike QPoint, the size constructor does not convert texts, and the whole size falls back to
    // the default.
    PostHost::addRow("texts are no numbers", "String(new QSize('3', '4'))", "QSize(-1,-1)");
    PostHost::addRow("two numbers", "String(new QSize(3, 4))", "QSize(3,4)");
    PostHost::addRow("the constructor keeps -1", "String(new QSize(-1, -1))", "QSize(-1,-1)");
    // Constructor and accessor differ in range: the constructor keeps -1, while a written value is
    // reduced to an unsigned 16-bit number, so -1 turns into 65535.
    PostHost::addRow("the accessor writes 16 bits", "var s = new QSize(3, 4); s.width = -1; s.width", "65535");
    // 70000 - 65536 = 4464.
    PostHost::addRow("modulo 65536", "var s = new QSize(3, 4); s.setHeight(70000); s.height", "4464");
    PostHost::addRow("a copy", "String(new QSize(new QSize(5, 6)))", "QSize(5,6)");
    // Ordinary width and height properties are not read; mapsInTheData shows the form that is, a
    // map in the object's data.
    PostHost::addRow("a plain object gives the default", "String(new QSize({width: 3, height: 4}))", "QSize(-1,-1)");
    PostHost::addRow("to a host method", "probe.sizeText(new QSize(7, 9)) + ';' + probe.sizeText(5)", "7,9;-1,-1");
}

void tst_QGeometry::rects_data()
{
    PostHost::addColumns();
    // Setup script for the accessor rows, handed to addRow ahead of the tag. Edges are inclusive,
    // so this 10 by 10 square has right and bottom at 9.
    const char* square = "var r = new QRect(0, 0, 10, 10); ";
    PostHost::addRow("no argument", "String(new QRect())", "QRect(0,0, 0x0)");
    // The right edge is 1 + 3 - 1 = 3 and the bottom edge 2 + 4 - 1 = 5.
    PostHost::addRow("four numbers", "var r = new QRect(1, 2, 3, 4); String(r) + r.right + ',' + r.bottom",
                       "QRect(1,2, 3x4)3,5");
    PostHost::addRow("three numbers", "String(new QRect(1, 2, 3))", "QRect(0,0, 0x0)");
    // With four arguments a text that is no number counts as 0 and the others are kept, so bottom
    // is 0 + 4 - 1 = 3.
    PostHost::addRow("a text among the four", "var r = new QRect(1, 'a', 3, 4); String(r) + r.bottom", "QRect(1,0, 3x4)3");
    // Both corners belong to the rectangle: 4 - 1 + 1 = 4 wide and 6 - 2 + 1 = 5 high.
    PostHost::addRow("two points", "String(new QRect(new QPoint(1, 2), new QPoint(4, 6)))", "QRect(1,2, 4x5)");
    PostHost::addRow("a point and a size", "String(new QRect(new QPoint(2, 3), new QSize(4, 5)))", "QRect(2,3, 4x5)");
    // Arguments are applied in order. The size first puts right and bottom at 9, then the point
    // moves only left and top, which leaves 9 - 2 + 1 = 8 by 9 - 3 + 1 = 7. In the row above the
    // point comes first, so the size stays whole.
    PostHost::addRow("a size and a point", "String(new QRect(new QSize(10, 10), new QPoint(2, 3)))", "QRect(2,3, 8x7)");
    // Only left and top are set; right and bottom keep the -1 of an empty rectangle, giving -1 - 5
    // + 1 = -5 both ways.
    PostHost::addRow("a point alone", "String(new QRect(new QPoint(5, 5)))", "QRect(5,5, -5x-5)");
    PostHost::addRow("a copy", "String(new QRect(new QRect(1, 2, 3, 4)))", "QRect(1,2, 3x4)");
    PostHost::addRow("a rectangle later wins", "String(new QRect(new QSize(9, 9), new QRect(1, 2, 3, 4)))",
                       "QRect(1,2, 3x4)");
    // Writing an edge resizes instead of moving: right stays at 9, so the width becomes 9 - 5 + 1
    // = 5.
    PostHost::addRow(square, "left moves the edge", "r.left = 5; String(r)", "QRect(5,0, 5x10)");
    PostHost::addRow(square, "x is left", "r.x = 5; r.left + ',' + r.width", "5,5");
    PostHost::addRow(square, "width moves right", "r.width = 4; r.right", "3");
    PostHost::addRow(square, "height moves bottom", "r.setHeight(2); r.bottom", "1");
    PostHost::addRow(square, "size from an instance", "r.size = new QSize(2, 3); String(r)", "QRect(0,0, 2x3)");
    PostHost::addRow(square, "setSize from numbers", "var back = r.setSize(2, 3); String(r) + (back === r)",
                       "QRect(0,0, 2x3)true");
    // A text yields the default size of -1 by -1, and that is written to the rectangle; the edge
    // accessors below ignore a text instead.
    PostHost::addRow(square, "setSize from a text", "r.setSize('x'); r.width + ',' + r.height", "-1,-1");
    PostHost::addRow(square, "setSize only reads without an argument", "String(r.setSize()) + String(r)",
                       "QSize(10,10)QRect(0,0, 10x10)");
    // Reading size hands out a separate object, so changing it does not reach the rectangle; it
    // has to be assigned back.
    PostHost::addRow(square, "size is a new instance", "var s = r.size; s.width = 1; String(r)", "QRect(0,0, 10x10)");
    PostHost::addRow(square, "a text leaves an edge", "r.right = '3'; r.right", "9");
    // The result is a new rectangle: the inverted edges 5 and -1 become 0 and 4, and r itself
    // keeps its negative size.
    PostHost::addRow("normalized", "var r = new QRect(new QPoint(5, 5)); String(r.normalized()) + String(r)",
                       "QRect(0,0, 5x5)QRect(5,5, -5x-5)");
    // The loop sees only methods; accessors such as left and width are not enumerable. The order
    // of the names is part of the expectation.
    PostHost::addRow("members", "var n = []; for (var k in new QRect()) n.push(k); n.join()",
                       "setLeft,setTop,setRight,setBottom,setX,setY,setWidth,setHeight,setSize,normalized");
    PostHost::addRow("to a host method", "probe.rectText(new QRect(1, 2, 3, 4)) + ';' + probe.rectText('1,2,3,4')",
                       "1,2,3,4;0,0,0,0");
}

// Objects whose data carries a map: host-made objects can hand sizes and
// rectangles over that way.
void tst_QGeometry::mapsInTheData()
{
    QScriptEngine* engine = m_post.engine();
    QScriptValue size = engine->newObject();
    // The map goes into the internal data of the script value, not into its properties.
    size.setData(engine->toScriptValue(QVariantMap{{QStringLiteral("width"), 12}, {QStringLiteral("height"), 13}}));
    QScriptValue edges = engine->newObject();
    // Both left and x name the left edge, and right is missing on purpose.
    edges.setData(engine->toScriptValue(QVariantMap{{QStringLiteral("left"), 1}, {QStringLiteral("x"), 2},
                                                    {QStringLiteral("bottom"), 8}, {QStringLiteral("top"), 3}}));
    engine->globalObject().setProperty(QStringLiteral("sizeMap"), size);
    engine->globalObject().setProperty(QStringLiteral("edgeMap"), edges);
    QCOMPARE(m_post.text(QStringLiteral("String(new QSize(sizeMap))")), QStringLiteral("QSize(12,13)"));
    // x prevails over left, giving 2, and the missing right edge stays at the -1 of an empty
    // rectangle.
    QCOMPARE(m_post.text(QStringLiteral("var r = new QRect(edgeMap); [r.left, r.top, r.right, r.bottom].join()")),
             QStringLiteral("2,3,-1,8"));
}

VORN_POST_TEST_MAIN(tst_QGeometry)
#include "tst_qgeometry.moc"
