/*
 * Loads the application's QML main window over a caller's controller and drives it the way a user
 * would, for the UI tests. Lookups go by object name through one recursive walk of the item tree,
 * while section and page state is read from QML properties. Input is sent to the window as mouse
 * and key events, so it depends on layout and focus being up to date.
 */
#include "shellwindow.h"
#include "tavunetheme.h"

#include <QGuiApplication>
#include <QQmlIncubationController>
#include <QTest>

namespace {

// Walks depth first and adds a parent before its children, which decides what "first" means for
// item(). A match doesn't end the descent, so matches nested inside it are listed too.
void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
    if (!root)
        return;
    if (root->objectName() == name)
        out.append(root);
    for (QQuickItem* child : root->childItems())
        collect(child, name, out);
}

} // namespace

// Only the visible flags count: an item that is transparent or scrolled out of view still passes.
// Null passes as well, because the loop never runs.
bool onScreen(const QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (!item->isVisible())
            return false;
    return true;
}

QString textOf(const QQuickItem* item) {
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

ShellWindow::ShellWindow(AppController& controller, QSize size) {
    // Runs once per process, however many windows the tests create.
    static const bool registered = [] {
        tavuneTheme();
        controllerProvider::registerTypes();
        return true;
    }();
    Q_UNUSED(registered);
    controllerProvider::bind(&controller);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/Tavune/TavuneApp.qml")));
    if (m_engine->rootObjects().isEmpty())
        qFatal("the main window did not load");
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    m_window->resize(size);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        qFatal("the main window was not shown");
    resize(size.width(), size.height());
}

ShellWindow::~ShellWindow() {
    // The engine goes first, taking the window and its bindings with it, while the controller is
    // still bound. m_window dangles from here on.
    m_engine.reset();
    controllerProvider::unbind();
}

QList<QQuickItem*> ShellWindow::items(const QString& name, QQuickItem* under) const {
    QList<QQuickItem*> out;
    // From the root: the window's content and the layer of popups above it.
    QQuickItem* root = m_window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    collect(under ? under : root, name, out);
    return out;
}

QQuickItem* ShellWindow::item(const QString& name, bool visibleOnly) const {
    for (QQuickItem* found : items(name))
        if (!visibleOnly || onScreen(found))
            return found;
    return nullptr;
}

void ShellWindow::resize(int width, int height) {
    m_window->resize(width, height);
    QTRY_COMPARE(shell()->width(), qreal(width));
    QTRY_COMPARE(shell()->height(), qreal(height));
}

void ShellWindow::settle() {
    QQmlIncubationController* incubation = m_engine->incubationController();
    // No count equals -1, so at least two frames are always rendered. Row counts of 12, 20, 20
    // return on the third pass; a page without track rows returns on the second with 0, 0.
    qsizetype items = -1;
    for (int frame = 0; frame < 50; ++frame) {
        m_window->grabWindow();
        QVERIFY(QTest::qWaitFor(
            [&] { return !incubation || incubation->incubatingObjectCount() == 0; }));
        QCoreApplication::processEvents();
        const qsizetype now = this->items(QStringLiteral("trackRow")).size();
        if (now == items)
            return;
        items = now;
    }
    QFAIL("the window kept making items");
}

void ShellWindow::click(QQuickItem* target) {
    QVERIFY(target);
    // Lay out and draw what is pending, so the item is where it will be seen.
    m_window->grabWindow();
    // The event goes to a point, not to the item, so anything lying over the target's centre
    // receives the click instead.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

void ShellWindow::type(const QString& text) {
    for (const QChar ch : text)
        QTest::keyClick(m_window, ch.toLatin1());
}

QQuickItem* ShellWindow::focusSearch() {
    QQuickItem* field = item(QStringLiteral("searchField"));
    click(field);
    if (!QTest::qWaitFor([field] { return field->hasActiveFocus(); }))
        return nullptr;
    return field;
}

Section::Value ShellWindow::section() const {
    return Section::Value(shell()->property("section").toInt());
}

void ShellWindow::setSection(Section::Value section) {
    // Untyped QML function parameters are QVariants, hence the wrapping. The result isn't checked,
    // so callers wait for the page themselves.
    QMetaObject::invokeMethod(shell(), "navigate", Q_ARG(QVariant, int(section)));
}

QQuickItem* ShellWindow::page() const {
    auto* content = item(QStringLiteral("content"));
    const QVariant loaded = content->property("item");
    return loaded.value<QQuickItem*>();
}

QString ShellWindow::pageTitle() const {
    QQuickItem* p = page();
    // Without this check a null page would make items() search the whole window.
    if (!p)
        return {};
    for (QQuickItem* text : items(QStringLiteral("sectionTitleText"), p))
        return text->property("text").toString();
    return {};
}

QString ShellWindow::pageSubtitle() const {
    QQuickItem* p = page();
    if (!p)
        return {};
    for (QQuickItem* text : items(QStringLiteral("sectionSubtitleText"), p))
        return text->property("text").toString();
    return {};
}
