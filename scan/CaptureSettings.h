#pragma once

#include <QByteArray>

#include <cstdint>

// What the document file keeps about a text capture: whether it was on, the
// capture file, the mode and the interval, and the two texts stored beside
// them. A plain value of the document; the running capture (CaptureState,
// TextCapture) reads it and says whether it is on.
class CaptureSettings
{
public:
    // 1 while a capture file is really open, else 0.
    int32_t On() const { return on_; }
    void SetOn(int32_t on) { on_ = on; }
    const QByteArray& Path() const { return path_; }
    void SetPath(const QByteArray& path) { path_ = path; }
    int32_t Mode() const { return mode_; }
    void SetMode(int32_t mode) { mode_ = mode; }
    // The interval between records, in seconds.
    int64_t Frequency() const { return frequency_; }
    void SetFrequency(int64_t seconds) { frequency_ = seconds; }
    // The file it was loaded from was saved while capturing: capture is off
    // until the user agrees to restart it on Path() (which empties that
    // file). Whoever asks clears it.
    bool RestartWanted() const { return restartWanted_; }
    void SetRestartWanted(bool wanted) { restartWanted_ = wanted; }
    // Kept as read, written back unchanged.
    const QByteArray& ReservedText1() const { return reserved1_; }
    void SetReservedText1(const QByteArray& text) { reserved1_ = text; }
    const QByteArray& ReservedText2() const { return reserved2_; }
    void SetReservedText2(const QByteArray& text) { reserved2_ = text; }

private:
    int32_t on_ = 0;
    QByteArray path_;
    int32_t mode_ = 0;
    int64_t frequency_ = 0;
    bool restartWanted_ = false;
    QByteArray reserved1_;
    QByteArray reserved2_;
};
