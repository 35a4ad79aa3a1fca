// A UDR module whose one function does nothing but copy its text parameter to its result:
// declared exactly like the UDR PL_SOUNDEX, it measures what one UDR call costs the engine,
// the floor under any UDR function.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using Status = ::Firebird::ThrowStatusWrapper;

class Echo : public ::Firebird::Udr::Function<Echo, Status> {
  public:
    Echo(Status* status, ::Firebird::IExternalContext*, ::Firebird::IRoutineMetadata* metadata) {
        ::Firebird::IMessageMetadata* in = metadata->getInputMetadata(status);
        ::Firebird::IMessageMetadata* out = metadata->getOutputMetadata(status);
        inOffset_ = in->getOffset(status, 0);
        inNull_ = in->getNullOffset(status, 0);
        outOffset_ = out->getOffset(status, 0);
        outNull_ = out->getNullOffset(status, 0);
        outLength_ = out->getLength(status, 0);
        in->release();
        out->release();
    }

    void execute(Status*, ::Firebird::IExternalContext*, void* inMessage, void* outMessage) {
        const auto* in = static_cast<const unsigned char*>(inMessage);
        auto* out = static_cast<unsigned char*>(outMessage);
        std::uint16_t length = 0;
        std::int16_t null = 0;
        std::memcpy(&null, in + inNull_, sizeof null);
        if (null == 0) {
            std::memcpy(&length, in + inOffset_, sizeof length);
        }
        length = static_cast<std::uint16_t>(std::min<unsigned>(length, outLength_));
        std::memcpy(out + outOffset_, &length, sizeof length);
        std::memcpy(out + outOffset_ + sizeof length, in + inOffset_ + sizeof length, length);
        const std::int16_t notNull = 0;
        std::memcpy(out + outNull_, &notNull, sizeof notNull);
    }

  private:
    unsigned inOffset_ = 0, inNull_ = 0, outOffset_ = 0, outNull_ = 0, outLength_ = 0;
};

::Firebird::Udr::FunctionFactoryImpl<Echo, Status> gEcho("echo");

}  // namespace

FB_UDR_IMPLEMENT_ENTRY_POINT
