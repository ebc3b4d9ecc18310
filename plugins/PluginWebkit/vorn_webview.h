#ifndef VORN_WEBVIEW_H
#define VORN_WEBVIEW_H

#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QWidget>

class QResizeEvent;
class QScriptEngine;
class QWebEngineView;

// A browser window of a script: a top-level widget around one web engine
// view. The page answers its login prompts through the login dialog and,
// while it is one of the host's own pages or an origin the server allows,
// reaches the creating engine's `server`, `jsext` and `post`: the window
// runs the channel bootstrap after every load.
class VORN_WebView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString url READ url WRITE setUrl)
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon)
    Q_PROPERTY(QString selectedText READ selectedText)
    Q_PROPERTY(QString selectedHtml READ selectedHtml)
    Q_PROPERTY(bool hasSelection READ hasSelection)
    Q_PROPERTY(double zoomFactor READ zoomFactor WRITE setZoomFactor)

public:
    VORN_WebView(QWidget* parent, QScriptEngine* engine);
    ~VORN_WebView() override;

    QString title() const;
    void setTitle(const QString& text);
    QString url() const;
    void setUrl(const QString& text);
    QIcon icon() const { return windowIcon(); }
    QString selectedText() const;
    QString selectedHtml() const { return selectedText(); }
    bool hasSelection() const;
    double zoomFactor() const;
    void setZoomFactor(double factor);

signals:
    void loadStarted();
    void loadProgress(int progress);
    void loadFinished(bool ok);
    void titleChanged(const QString& title);
    void selectionChanged();
    void urlChanged(const QUrl& url);
    void iconChanged(const QUrl& url);

public slots:
    void populateJSWindowObject(bool b);
    void populateJSWindowObject();
    void resizeWeb(const QSize& size);

public:
    Q_INVOKABLE void destroyWebView();
    Q_INVOKABLE void setIcon(const QIcon& icon);
    Q_INVOKABLE void setIcon(const QString& fname);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void forwardViewSignals();

    QString m_bootstrap;
    QScriptEngine* m_engine;
    // Null once destroyWebView took the view away.
    QPointer<QWebEngineView> m_view;
};

#endif
