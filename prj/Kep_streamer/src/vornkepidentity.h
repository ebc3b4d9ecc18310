#ifndef VORNKEPIDENTITY_H
#define VORNKEPIDENTITY_H

// The relay's own names; the version comes from vornversion.h.
#define VORN_KEP_PROGRAM "VornKep_streamer"

// Settings of the build (cmake -DVORN_KEP_DEVICE_ADDRESS=...): the device
// address used when the command line gives none, and the maker's domain.
#ifndef VORN_KEP_DEVICE_ADDRESS
#define VORN_KEP_DEVICE_ADDRESS "127.0.0.2"
#endif
#ifndef VORN_KEP_ORGANIZATION_DOMAIN
#define VORN_KEP_ORGANIZATION_DOMAIN "vorn.local"
#endif

#endif
