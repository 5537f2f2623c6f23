#include "foundation/des.h"

#include <cstring>

#include <nettle/des.h>

namespace {

static_assert(sizeof(des_ctx) == sizeof(std::array<uint32_t, 32>));

des_ctx ToContext(const std::array<uint32_t, 32>& schedule)
{
    des_ctx context;
    std::memcpy(&context, schedule.data(), sizeof(context));
    return context;
}

}  // namespace

void cDES::SetKey(const uint8_t key[8], eDESMode mode)
{
    des_ctx context;
    // The result only tells a weak key, which the standard still defines; the
    // schedule is built either way.
    static_cast<void>(des_set_key(&context, key));
    std::memcpy(m_schedule.data(), &context, sizeof(context));
    m_mode = mode;
}

void cDES::ProcessBlock(const uint8_t input[8], uint8_t output[8]) const
{
    const des_ctx context = ToContext(m_schedule);
    if (m_mode == DES_DECRYPT)
        des_decrypt(&context, DES_BLOCK_SIZE, output, input);
    else
        des_encrypt(&context, DES_BLOCK_SIZE, output, input);
}
