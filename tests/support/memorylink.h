// Two connected in-memory devices, for driving the Bluetooth link without a
// serial port or a pseudo-terminal: what one end writes, the other end reads.
// Like a real port, the reader learns of new bytes from the event loop
// (readyRead is queued), so bytes written in several writes arrive as several
// reads when the event loop runs between them.
#ifndef KC_TEST_MEMORYLINK_H
#define KC_TEST_MEMORYLINK_H

#include <QByteArray>
#include <QIODevice>
#include <QPointer>
#include <QTimer>

#include <cstring>

class MemoryEnd : public QIODevice {
public:
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return inbox.size() + QIODevice::bytesAvailable(); }

    // The far end goes (the kit out of range): this end's reader is told
    // its read channel finished, after the bytes already on their way.
    void hangUpFar(const QString& reason)
    {
        if (!peer)
            return;
        QPointer<MemoryEnd> far(peer);
        far->setErrorString(reason);
        QTimer::singleShot(0, far.data(), [far] { emit far->readChannelFinished(); });
        peer->peer = nullptr;
        peer = nullptr;
        close();
    }


protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, inbox.size());
        std::memcpy(data, inbox.constData(), size_t(n));
        inbox.remove(0, int(n));
        return n;
    }

    qint64 writeData(const char* data, qint64 size) override
    {
        if (!peer || !peer->isOpen())
            return -1;
        peer->deliver(QByteArray(data, int(size)));
        return size;
    }

private:
    friend class MemoryLink;

    void deliver(const QByteArray& bytes)
    {
        inbox += bytes;
        QPointer<MemoryEnd> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->bytesAvailable() > 0)
                emit self->readyRead();
        });
    }

    MemoryEnd* peer = nullptr;
    QByteArray inbox;
};

// The pair, both ends open: `program` goes to the code under test, the test
// plays the kit on `kit`.
class MemoryLink {
public:
    MemoryLink()
    {
        program.peer = &kit;
        kit.peer = &program;
        program.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
        kit.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    ~MemoryLink()
    {
        program.peer = nullptr;
        kit.peer = nullptr;
    }
    MemoryLink(const MemoryLink&) = delete;
    MemoryLink& operator=(const MemoryLink&) = delete;

    MemoryEnd program;
    MemoryEnd kit;
};

#endif
