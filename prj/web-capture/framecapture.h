#ifndef FRAMECAPTURE_H
#define FRAMECAPTURE_H

#include <QObject>
#include <QUrl>
#include <QWebEngineView>

// One page loaded into a view of a fixed size and painted into an image
// file once it has loaded.
class FrameCapture : public QObject
{
    Q_OBJECT
public:
    // Relative output names are below `callerFolder`, the working folder
    // the tool was started in.
    explicit FrameCapture(const QString& callerFolder);

    void load(const QUrl& url, const QString& fileName, int width, int height);
    int exitCode() const { return m_exitCode; }

signals:
    void finished();

private slots:
    void loadProgress(int percent);
    void saveResult(bool ok);

private:
    void awaitPaintedPage();
    void saveAndFinish();
    void saveFrame();

    int m_exitCode = 0;
    int m_progress = 0;
    QWebEngineView m_view;
    QString m_callerFolder;
    QString m_fileName;
    bool m_overflowHidden = false;
    int m_paintProbes = 0;
};

#endif
