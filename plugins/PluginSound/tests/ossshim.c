/* Preloaded into the host where /dev/dsp is a plain file: answers the OSS
 * requests the sound plug-in makes on it, paces writes at the sample clock
 * the requests set, and records both. OSS_SHIM_JOURNAL names the journal
 * ("open", "SETFMT n", "CHANNELS n", "SPEED n", "RESET", "close"),
 * OSS_SHIM_PCM the file every written byte is appended to. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/soundcard.h>
#include <time.h>
#include <unistd.h>

/* Stands in front of the C library's open, open64, ioctl, write and close, and passes calls on to
   the real ones found with dlsym(RTLD_NEXT). Opening /dev/dsp stores its descriptor in dsp, and
   the other wrappers compare theirs with it to tell device calls from ordinary ones. The ioctl
   wrapper keeps the format in bits, channels and rate, from which the write wrapper works out how
   long to sleep. The lock guards dsp, since the host may make these calls on several threads. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int dsp = -1;
static int bits = 8, channels = 1, rate = 8000;

/* Opens, appends and closes for each entry, so a test reading the file meanwhile finds the line
   once the call is over. Without OSS_SHIM_JOURNAL nothing is recorded. */
static void journal(const char* what, int value, int with_value)
{
    const char* name = getenv("OSS_SHIM_JOURNAL");
    FILE* out = name ? fopen(name, "a") : NULL;
    if (!out)
        return;
    if (with_value)
        fprintf(out, "%s %d\n", what, value);
    else
        fprintf(out, "%s\n", what);
    fclose(out);
}

static int is_dsp(const char* path)
{
    return path && strcmp(path, "/dev/dsp") == 0;
}

static int opened(const char* path, int fd)
{
    if (fd >= 0 && is_dsp(path)) {
        pthread_mutex_lock(&lock);
        dsp = fd;
        pthread_mutex_unlock(&lock);
        journal("open", 0, 0);
    }
    return fd;
}

int open(const char* path, int flags, ...)
{
    static int (*real)(const char*, int, ...);
    if (!real)
        real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    va_list args;
    va_start(args, flags);
    /* The mode is read only when O_CREAT says that the caller passed one; otherwise 0 is handed
       on. */
    const mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
    va_end(args);
    return opened(path, real(path, flags, mode));
}

int open64(const char* path, int flags, ...)
{
    static int (*real)(const char*, int, ...);
    if (!real)
        real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
    va_end(args);
    return opened(path, real(path, flags, mode));
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, ...);
    if (!real)
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    pthread_mutex_lock(&lock);
    const int ours = fd == dsp;
    pthread_mutex_unlock(&lock);
    if (!ours)
        return real(fd, request, argument);
    int* value = argument;
    switch (request) {
    case SNDCTL_DSP_SETFMT:
        /* Kept as a sample width for the pacing in write(): AFMT_U8 counts as 8 bits, any other
           format as 16. */
        bits = *value == AFMT_U8 ? 8 : 16;
        journal("SETFMT", *value, 1);
        return 0;
    case SNDCTL_DSP_CHANNELS:
        channels = *value;
        journal("CHANNELS", *value, 1);
        return 0;
    case SNDCTL_DSP_SPEED:
        rate = *value;
        journal("SPEED", *value, 1);
        return 0;
    case SNDCTL_DSP_RESET:
        journal("RESET", 0, 0);
        return 0;
    default:
        /* Any other request on the device fails here instead of reaching the plain file behind it. */
        return -1;
    }
}

ssize_t write(int fd, const void* data, size_t length)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    /* The lock is held just for the comparison. The close() further down is this file's own
       wrapper and takes the same lock, so holding it on would deadlock. */
    pthread_mutex_lock(&lock);
    const int ours = fd == dsp;
    pthread_mutex_unlock(&lock);
    if (!ours)
        return real(fd, data, length);
    const char* name = getenv("OSS_SHIM_PCM");
    const int pcm = name ? open(name, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    if (pcm >= 0) {
        real(pcm, data, length);
        close(pcm);
    }
    /* The time the device would take to play the bytes. */
    const long long bytes_per_second = (long long)rate * channels * (bits / 8);
    /* With 22050 Hz, 2 channels and 16 bits the rate is 88200 bytes a second, so a frame of 16384
       bytes sleeps about 185.8 ms. A rate of 0 gives no pause instead of a division by zero. */
    const long long ns = bytes_per_second > 0 ? (long long)length * 1000000000LL / bytes_per_second : 0;
    struct timespec pause = {ns / 1000000000LL, ns % 1000000000LL};
    nanosleep(&pause, NULL);
    return (ssize_t)length;
}

int close(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "close");
    pthread_mutex_lock(&lock);
    const int ours = fd == dsp;
    /* Forgotten before the real close, because the system may give the same number to the next
       file opened, which must not be taken for the device. */
    if (ours)
        dsp = -1;
    pthread_mutex_unlock(&lock);
    if (ours)
        journal("close", 0, 0);
    return real(fd);
}
