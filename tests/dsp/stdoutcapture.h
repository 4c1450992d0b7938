#ifndef KC_TEST_STDOUTCAPTURE_H
#define KC_TEST_STDOUTCAPTURE_H

// Collects what the code under test prints on standard output (the engine
// reports there, not through Qt's message handler).

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define KC_DUP _dup
#define KC_DUP2 _dup2
#define KC_CLOSE _close
#define KC_FILENO _fileno
#else
#include <unistd.h>
#define KC_DUP dup
#define KC_DUP2 dup2
#define KC_CLOSE close
#define KC_FILENO fileno
#endif

class StdoutCapture {
public:
    StdoutCapture()
    {
        file.open();
        std::fflush(stdout);
        saved = KC_DUP(KC_FILENO(stdout));
        KC_DUP2(file.handle(), KC_FILENO(stdout));
    }
    ~StdoutCapture() { release(); }

    // Ends the capture and returns everything printed since it began.
    QByteArray text()
    {
        release();
        file.seek(0);
        return file.readAll();
    }

private:
    void release()
    {
        if (saved < 0)
            return;
        std::fflush(stdout);
        KC_DUP2(saved, KC_FILENO(stdout));
        KC_CLOSE(saved);
        saved = -1;
    }

    QTemporaryFile file;
    int saved = -1;
};

#endif
