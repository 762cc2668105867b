#error "param_block.h included <stdint.h> under PARAM_BLOCK_NO_STDINT"
