// The part of a host that links the library. It is a module, so loading it loads the library too.
#pragma once

extern "C" {

void StartRenderer(bool hostMode);
void StopRenderer();

/// Whether a frame that was cleared to white on the device came back white.
bool Render();

/// Whether the host caught, by its type, what the library throws for a frame that lacks an interface.
bool CatchException();

/// Leaves kernels in the queue and a callback waiting for them. Whether all were accepted.
bool LeaveWorkInFlight();
}
