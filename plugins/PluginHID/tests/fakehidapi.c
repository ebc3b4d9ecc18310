/* A hidapi of our own for the tests: the 18 functions the plug-in binds,
 * over devices described in the file named by FAKE_HIDAPI_SCRIPT and a
 * journal of what was done to them in the file named by FAKE_HIDAPI_JOURNAL.
 *
 * Script lines, fields separated by '|':
 *   device|vid|pid|interface|path|serial|manufacturer|product|release|busy-or-free
 *   input|path|hex       an input report a read returns, in order
 *   feature|path|hex     what a feature report read returns
 *   error|path|text      what hid_error answers for the device
 * Journal lines: "init", "exit", "open <path>", "close <path>",
 * "write <path> <hex>", "feature <path> <hex>", "nonblocking <path> <n>",
 * "read_timeout <path> <ms>" (not for a time-out of 0, the worker's loop). */
#include <hidapi/hidapi.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define MAX_DEVICES 16
#define MAX_REPORTS 32
/* Room for a text field with its closing zero, so copy_field() keeps at most 127 bytes. */
#define FIELD 128

struct report {
    unsigned char bytes[1024];
    int length;
};

/* Inputs from input_next up to input_count are still unread. The cursor belongs to the device and
   not to a handle, so a report once read is gone for later opens too, until load_script() starts
   afresh. */
struct fake_device {
    unsigned short vid, pid;
    int interface_number;
    unsigned short release;
    int busy;
    char path[FIELD], serial[FIELD], manufacturer[FIELD], product[FIELD], error[FIELD];
    struct report inputs[MAX_REPORTS];
    int input_count, input_next;
    struct report feature;
};

/* Completes the type that hidapi.h only declares. A handle points into the static device table and
   does not own the device; closing it frees the handle alone. */
struct hid_device_ {
    struct fake_device* device;
    int blocking;
};

static struct fake_device devices[MAX_DEVICES];
static int device_count;
/* Guards the loading of the table, its listing and the input cursors. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t input_arrived = PTHREAD_COND_INITIALIZER;

/* Appends one line and closes the file again, so the line is on disk when the call returns and a
   test may read or delete the journal between calls. Without the environment variable nothing is
   recorded. */
static void journal(const char* format, const char* path, const unsigned char* data, size_t length, int number)
{
    const char* name = getenv("FAKE_HIDAPI_JOURNAL");
    FILE* out = name ? fopen(name, "a") : NULL;
    if (!out)
        return;
    /* Both arguments are passed for every format: "init" uses neither and "open %s" only the path.
       C ignores surplus arguments, but the path must stay ahead of the number. */
    fprintf(out, format, path, number);
    for (size_t i = 0; data && i < length; ++i)
        fprintf(out, "%02X", data[i]);
    fputc('\n', out);
    fclose(out);
}

/* Reads pairs of hex digits and returns the number of bytes stored: "0100FF0002" gives 5. It stops
   at a lone last digit, at a pair that does not start as hex, or when the room is used up. */
static int hex_bytes(const char* text, unsigned char* out, int room)
{
    int n = 0;
    while (text[0] && text[1] && n < room) {
        unsigned value;
        if (sscanf(text, "%2x", &value) != 1)
            break;
        out[n++] = (unsigned char)value;
        text += 2;
    }
    return n;
}

static struct fake_device* find(const char* path)
{
    for (int i = 0; i < device_count; ++i)
        if (strcmp(devices[i].path, path) == 0)
            return &devices[i];
    return NULL;
}

static void copy_field(char* to, const char* from)
{
    snprintf(to, FIELD, "%s", from ? from : "");
}

static void load_script(void)
{
    const char* name = getenv("FAKE_HIDAPI_SCRIPT");
    FILE* in = name ? fopen(name, "r") : NULL;
    /* Emptied before the file is looked at, so a missing script leaves no devices and a repeated
       load makes the inputs unread again. */
    device_count = 0;
    memset(devices, 0, sizeof devices);
    if (!in)
        return;
    char line[4096];
    while (fgets(line, sizeof line, in)) {
        /* strcspn gives the full length when there is no newline, so a last line without one is
           kept whole. */
        line[strcspn(line, "\n")] = 0;
        char* fields[10] = {0};
        int count = 0;
        /* strsep returns an empty field for two adjacent bars, where strtok would skip it, so a
           field's position keeps its meaning. */
        for (char *rest = line, *f; count < 10 && (f = strsep(&rest, "|")) != NULL;)
            fields[count++] = f;
        if (count >= 10 && strcmp(fields[0], "device") == 0 && device_count < MAX_DEVICES) {
            struct fake_device* d = &devices[device_count++];
            /* Base 0 takes the notation from the text: "0x0100" is 256 and "3" is 3. */
            d->vid = (unsigned short)strtoul(fields[1], NULL, 0);
            d->pid = (unsigned short)strtoul(fields[2], NULL, 0);
            d->interface_number = (int)strtol(fields[3], NULL, 0);
            copy_field(d->path, fields[4]);
            copy_field(d->serial, fields[5]);
            copy_field(d->manufacturer, fields[6]);
            copy_field(d->product, fields[7]);
            d->release = (unsigned short)strtoul(fields[8], NULL, 0);
            d->busy = strcmp(fields[9], "busy") == 0;
        } else if (count >= 3) {
            /* The other lines name their device by path, so the device line has to come before
               them; a line for an unknown path is dropped. */
            struct fake_device* d = find(fields[1]);
            if (!d)
                continue;
            if (strcmp(fields[0], "input") == 0 && d->input_count < MAX_REPORTS) {
                struct report* r = &d->inputs[d->input_count++];
                r->length = hex_bytes(fields[2], r->bytes, sizeof r->bytes);
            } else if (strcmp(fields[0], "feature") == 0) {
                d->feature.length = hex_bytes(fields[2], d->feature.bytes, sizeof d->feature.bytes);
            } else if (strcmp(fields[0], "error") == 0) {
                copy_field(d->error, fields[2]);
            }
        }
    }
    fclose(in);
}

/* Widens byte by byte, without decoding UTF-8; the cast keeps bytes above 0x7F from turning
   negative. The zeroed extra element ends the string, and the caller frees it. */
static wchar_t* wide(const char* text)
{
    size_t n = strlen(text);
    wchar_t* w = calloc(n + 1, sizeof(wchar_t));
    for (size_t i = 0; i < n; ++i)
        w[i] = (unsigned char)text[i];
    return w;
}

/* The room counts wide characters, the closing zero included, so a longer text is cut at room - 1.
   The 0 returned is hidapi's success value. */
static int wide_copy(const char* text, wchar_t* to, size_t room)
{
    size_t i = 0;
    for (; text[i] && i + 1 < room; ++i)
        to[i] = (unsigned char)text[i];
    if (room)
        to[i] = 0;
    return 0;
}

int hid_init(void)
{
    pthread_mutex_lock(&lock);
    load_script();
    pthread_mutex_unlock(&lock);
    journal("init", "", NULL, 0, 0);
    return 0;
}

int hid_exit(void)
{
    journal("exit", "", NULL, 0, 0);
    return 0;
}

struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    struct hid_device_info *first = NULL, *last = NULL;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < device_count; ++i) {
        struct fake_device* d = &devices[i];
        /* An id of 0 matches every device, as in hidapi. */
        if ((vendor_id && d->vid != vendor_id) || (product_id && d->pid != product_id))
            continue;
        /* The list belongs to the caller until hid_free_enumeration(). Its strings are copies, so
           a later load of the script does not disturb it. */
        struct hid_device_info* info = calloc(1, sizeof *info);
        info->path = strdup(d->path);
        info->vendor_id = d->vid;
        info->product_id = d->pid;
        info->serial_number = wide(d->serial);
        info->release_number = d->release;
        info->manufacturer_string = wide(d->manufacturer);
        info->product_string = wide(d->product);
        info->interface_number = d->interface_number;
        /* Appending at the tail keeps the order of the script, on which the tests' indexes rely. */
        if (last)
            last->next = info;
        else
            first = info;
        last = info;
    }
    pthread_mutex_unlock(&lock);
    return first;
}

void hid_free_enumeration(struct hid_device_info* devs)
{
    while (devs) {
        /* The link has to be read before its node is freed. */
        struct hid_device_info* next = devs->next;
        free(devs->path);
        free(devs->serial_number);
        free(devs->manufacturer_string);
        free(devs->product_string);
        free(devs);
        devs = next;
    }
}

static hid_device* open_device(struct fake_device* d)
{
    /* Takes the null of a failed find() as well. A refused open leaves no journal line, so an
       "open" line means success. */
    if (!d || d->busy)
        return NULL;
    hid_device* handle = calloc(1, sizeof *handle);
    handle->device = d;
    handle->blocking = 1;
    journal("open %s", d->path, NULL, 0, 0);
    return handle;
}

hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number)
{
    for (int i = 0; i < device_count; ++i) {
        struct fake_device* d = &devices[i];
        if (d->vid != vendor_id || d->pid != product_id)
            continue;
        /* Without a serial number the first device with the ids decides: if it is busy the open
           fails, and no later one is tried. */
        if (serial_number) {
            wchar_t* w = wide(d->serial);
            const int same = wcscmp(w, serial_number) == 0;
            free(w);
            if (!same)
                continue;
        }
        return open_device(d);
    }
    return NULL;
}

hid_device* hid_open_path(const char* path)
{
    return open_device(find(path));
}

int hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    journal("write %s ", dev->device->path, data, length, 0);
    return (int)length;
}

/* A blocking read waits for a report, as hidapi's does; none ever comes
 * after the script's, so it waits for good. */
static int next_input(hid_device* dev, unsigned char* data, size_t length, int may_wait)
{
    pthread_mutex_lock(&lock);
    struct fake_device* d = dev->device;
    /* The wait releases the lock while it sleeps, so other threads can still use the devices. */
    while (may_wait && d->input_next >= d->input_count)
        pthread_cond_wait(&input_arrived, &lock);
    int n = 0;
    if (d->input_next < d->input_count) {
        struct report* r = &d->inputs[d->input_next++];
        /* A report longer than the buffer is cut, and its rest is lost because the cursor has
           already moved on. */
        n = r->length < (int)length ? r->length : (int)length;
        memcpy(data, r->bytes, (size_t)n);
    }
    pthread_mutex_unlock(&lock);
    return n;
}

int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    if (milliseconds != 0)
        journal("read_timeout %s %d", dev->device->path, NULL, 0, milliseconds);
    /* Returns at once whatever the time-out, with 0 when no report is left, so tests need not sit
       out the milliseconds they pass. */
    return next_input(dev, data, length, 0);
}

int hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    return next_input(dev, data, length, dev->blocking);
}

int hid_set_nonblocking(hid_device* dev, int nonblock)
{
    journal("nonblocking %s %d", dev->device->path, NULL, 0, nonblock);
    dev->blocking = !nonblock;
    return 0;
}

int hid_send_feature_report(hid_device* dev, const unsigned char* data, size_t length)
{
    journal("feature %s ", dev->device->path, data, length, 0);
    return (int)length;
}

int hid_get_feature_report(hid_device* dev, unsigned char* data, size_t length)
{
    /* A feature report is not used up: each call returns the same bytes, or 0 when the script gave
       none. */
    struct report* r = &dev->device->feature;
    const int n = r->length < (int)length ? r->length : (int)length;
    memcpy(data, r->bytes, (size_t)n);
    return n;
}

void hid_close(hid_device* dev)
{
    journal("close %s", dev->device->path, NULL, 0, 0);
    free(dev);
}

int hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return wide_copy(dev->device->manufacturer, string, maxlen);
}

int hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return wide_copy(dev->device->product, string, maxlen);
}

int hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen)
{
    return wide_copy(dev->device->serial, string, maxlen);
}

int hid_get_indexed_string(hid_device* dev, int string_index, wchar_t* string, size_t maxlen)
{
    char text[64];
    /* The outer spaces are there for the caller to trim; the product's own spaces stay inside the
       text. */
    snprintf(text, sizeof text, "  string %d of %s ", string_index, dev->device->product);
    return wide_copy(text, string, maxlen);
}

const wchar_t* hid_error(hid_device* dev)
{
    /* One buffer serves all handles, so the next call that finds an error text overwrites it, and
       the caller must not free it. */
    static wchar_t text[FIELD];
    if (!dev || !dev->device->error[0])
        return NULL;
    wide_copy(dev->device->error, text, FIELD);
    return text;
}
