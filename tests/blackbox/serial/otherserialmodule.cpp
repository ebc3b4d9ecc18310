// The serial port module of another version of the host, as a partial
// update leaves it in lib64: its entry point has that version's name.
extern "C" __attribute__((visibility("default"))) void* vornSerialPorts()
{
    return nullptr;
}
