// One call of the application, as the functions that carry it out see it.
#pragma once

#include "Objects.h"
#include "Runtime.h"

#include <string>
#include <type_traits>

namespace OpenCLSimulator {

/// Thrown to end a call with a code that a correct application has to expect.
struct Refusal
{
    cl_int mCode;
};

/// Thrown to end a call with a code and a violation.
struct Misuse
{
    cl_int mCode;
    std::string mWhat;
};

/// Ends the call unless the runtime succeeded: as a Misuse when only a fault of the caller explains the code.
void Check(cl_int code);

/// Calls one of the runtime's functions that return their code through the last argument, and checks the code.
template <typename Function, typename... Arguments>
auto Create(Function function, Arguments... arguments)
{
    cl_int code = CL_SUCCESS;
    const auto created = function(arguments..., &code);
    Check(code);
    return created;
}

struct Call
{
    /// The record of a handle, which must be live and of the same context as the call's other handles.
    template <typename Record = Object, CountedHandle Handle>
    std::shared_ptr<Record> Use(Handle handle)
    {
        return std::static_pointer_cast<Record>(Use(kKindOf<Handle>, handle));
    }

    std::shared_ptr<Object> Use(const HandleKind& kind, const void* handle);

    /// The device must be that of the call's context, if the call has one.
    Device& Use(cl_device_id handle) const;

    /// Checks a list of devices, which can only name the one of the call's context.
    void UseDevices(cl_uint count, const cl_device_id* handles) const;
    void UseEvents(cl_uint count, const cl_event* handles);

    [[noreturn]] void FailAsPlanned(cl_int code) const;

    /// Makes the record of the handle that the call returns. Without this it gets a plain Object.
    template <typename Record>
    Record& NewRecord()
    {
        mCreated = std::make_shared<Record>();
        mCreated->mContext = mContext;
        return static_cast<Record&>(*mCreated);
    }

    std::shared_ptr<Context> mContext;
    std::shared_ptr<Object> mCreated;
};

/// The last three arguments of every clGet...Info.
struct Answer
{
    cl_int Bytes(const void* bytes, size_t size) const;
    cl_int Text(const std::string& text) const { return Bytes(text.c_str(), text.size() + 1); }

    template <typename T>
    cl_int Value(const std::type_identity_t<T>& value) const
    {
        return Bytes(&value, sizeof(T));
    }

    template <typename T>
    cl_int List(const std::vector<T>& values) const
    {
        return Bytes(values.data(), values.size() * sizeof(T));
    }

    size_t mRoom;
    void* mValue;
    size_t* mSize;
};

} // namespace OpenCLSimulator
