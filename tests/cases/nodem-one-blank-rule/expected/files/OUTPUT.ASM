; the one-blank rule

  
 ; one blank, then a comment
        nop    ; trailing comment behind blanks
        nop ;
        LWMPoly3Ex  1, 1, 0,  0, 0, 0, 0
 
      LWMPoint3   10,   20,   0
 


        LWMDataAreaEnd

