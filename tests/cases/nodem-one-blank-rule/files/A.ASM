; the one-blank rule
 

  
 ; one blank, then a comment
        nop    ; trailing comment behind blanks
        nop ;
        LWMPoly2Ex  1, 1, 0, 0
        LWMPoint  10, 20
        LWMDataAreaEnd
