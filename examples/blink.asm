; Blink an LED on P1.0
	ORG 0000H
START:	MOV A,#01H ; load the pattern
	CPL P1.0	; toggle
	SJMP START

	END
