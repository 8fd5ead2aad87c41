/*
 * Checks the handles that an entry point receives and turns error codes into exceptions, Misuse
 * for the caller's faults and Refusal for failures that a correct application must expect. The
 * first object used in a call sets its context, and later objects and devices have to belong to
 * it. Answer then copies a query's result into the caller's memory.
 */
#include "Call.h"

#include <cstring>
#include <sstream>

namespace OpenCLSimulator {
namespace {

// OpenCL's errors are negative, so the range runs downwards from CL_INVALID_VALUE, -30, to
// CL_INVALID_DEVICE_PARTITION_COUNT, -68. CL_INVALID_MEM_OBJECT, -38, is a fault, while
// CL_OUT_OF_RESOURCES, -5, is not. The cases above the default are exceptions to that range.
bool IsCallersFault(cl_int code)
{
    switch (code) {
    case CL_MEM_COPY_OVERLAP:
    case CL_IMAGE_FORMAT_MISMATCH:
        return true;
    // An application learns by trying whether a driver takes these.
    case CL_INVALID_BINARY:
    case CL_INVALID_KERNEL_NAME:
    case CL_INVALID_BUFFER_SIZE:
    case CL_INVALID_IMAGE_SIZE:
    case CL_INVALID_IMAGE_FORMAT_DESCRIPTOR:
        return false;
    default:
        return code <= CL_INVALID_VALUE && code >= CL_INVALID_DEVICE_PARTITION_COUNT;
    }
}

std::string Describe(const char* kind, const void* handle)
{
    std::ostringstream text;
    text << kind << ' ' << handle;
    return text.str();
}

} // namespace

void Check(cl_int code)
{
    if (IsCallersFault(code))
        throw Misuse{code, "invalid arguments, error " + std::to_string(code)};
    if (code != CL_SUCCESS)
        throw Refusal{code};
}

std::shared_ptr<Object> Call::Use(const HandleKind& kind, const void* handle)
{
    std::shared_ptr<Object> object = FindObject(kind, handle);
    if (!object)
        throw Misuse{kind.mInvalid, Describe(kind.mName, handle) + " was released, or never was one"};
    if (!mContext)
        mContext = object->mContext;
    else if (mContext != object->mContext)
        throw Misuse{CL_INVALID_CONTEXT, Describe(kind.mName, handle) + " belongs to another context"};
    return object;
}

Device& Call::Use(cl_device_id handle) const
{
    Device* device = Device::Find(handle);
    if (!device)
        throw Misuse{CL_INVALID_DEVICE, Describe("cl_device_id", handle) + " is no device"};
    // Unlike an object, a device does not set the context, so before one is known any device that
    // Find recognises will do.
    if (mContext && mContext->mDevice != device)
        throw Misuse{CL_INVALID_DEVICE, Describe("cl_device_id", handle) + " is not the context's device"};
    return *device;
}

void Call::UseDevices(cl_uint count, const cl_device_id* handles) const
{
    if (count != 1 || !handles)
        throw Misuse{CL_INVALID_VALUE, "a simulated context has exactly one device"};
    Use(*handles);
}

void Call::UseEvents(cl_uint count, const cl_event* handles)
{
    // Either both are empty or neither is, so the loop never reads through a null list.
    if ((count == 0) != (handles == nullptr))
        throw Misuse{CL_INVALID_EVENT_WAIT_LIST, "the list of events does not match its length"};
    for (cl_uint i = 0; i < count; ++i)
        Use(handles[i]);
}

void Call::FailAsPlanned(cl_int code) const
{
    // The notification has to go out first, since the throw leaves the function.
    if (mContext && mContext->mNotify) {
        if (const std::string text = mContext->mDevice->Text("NOTIFICATION", {}); !text.empty())
            mContext->mNotify(text.c_str(), nullptr, 0, mContext->mNotifyData);
    }
    throw Refusal{code};
}

cl_int Answer::Bytes(const void* bytes, size_t size) const
{
    // A null value only asks for the size, so the room does not matter then. With too little room
    // nothing is written, not even the size.
    if (mValue && mRoom < size)
        throw Misuse{CL_INVALID_VALUE, "no room for an answer of " + std::to_string(size) + " bytes"};
    if (mValue && size > 0)
        std::memcpy(mValue, bytes, size);
    if (mSize)
        *mSize = size;
    return CL_SUCCESS;
}

} // namespace OpenCLSimulator
