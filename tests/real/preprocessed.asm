        MOV A,#1 ; see /* below
        MOV B,#2
        NOP ; */
        MOV R0,#3 ; old \
        MOV R1,#4
        RET
